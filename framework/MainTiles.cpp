#include "framework/MainTiles.h"

#include "framework/PassTimes.h"

#include "gltoolkit/ScopedBindings.h"

#include "PipelineShaders.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace fx {

namespace {

GLint integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

constexpr int maxBatch = 16;
// Tiles at most, and their smallest side.
constexpr int maxTiles = 256;
constexpr int minTileSide = 16;

// Every viewport's rectangle, depth range and scissor state, kept at
// construction and set again at the end.
class ScopedViewportArray {
public:
    explicit ScopedViewportArray(int viewports) : count(viewports)
    {
        for (int i = 0; i < count; ++i) {
            const auto index = static_cast<GLuint>(i);
            glGetFloati_v(GL_VIEWPORT, index, rects[i]);
            glGetIntegeri_v(GL_SCISSOR_BOX, index, boxes[i]);
            scissorOn[i] = glIsEnabledi(GL_SCISSOR_TEST, index) == GL_TRUE;
        }
    }
    ~ScopedViewportArray()
    {
        for (int i = 0; i < count; ++i) {
            const auto index = static_cast<GLuint>(i);
            glViewportIndexedfv(index, rects[i]);
            glScissorIndexedv(index, boxes[i]);
            if (scissorOn[i])
                glEnablei(GL_SCISSOR_TEST, index);
            else
                glDisablei(GL_SCISSOR_TEST, index);
        }
    }
    ScopedViewportArray(const ScopedViewportArray&) = delete;
    ScopedViewportArray& operator=(const ScopedViewportArray&) = delete;

private:
    int count;
    GLfloat rects[maxBatch][4] = {};
    GLint boxes[maxBatch][4] = {};
    bool scissorOn[maxBatch] = {};
};

} // namespace

std::string MainTiles::vertexStage(const std::string& effectVertexCode)
{
    return replaceAll(effectVertexCode, "i_uv", "fxVertexUV");
}

const char* MainTiles::geometryStage() { return pipeline_shaders::MainTiles_geom; }

void MainTiles::stop()
{
    classifyProgram.Release();
    joinProgram.Release();
    blocks.Release();
    tiles.Release();
}

bool MainTiles::start()
{
    return classifyProgram.Compile(pipeline_shaders::Fullscreen_vert, pipeline_shaders::MainTiles_frag) &&
           joinProgram.Compile(pipeline_shaders::Fullscreen_vert, pipeline_shaders::MainTilesJoin_frag);
}

bool MainTiles::prepare(const FrameContext& frame, GLuint source, GLuint field, float blurLimit)
{
    if (!classifyProgram.IsReady() || !joinProgram.IsReady() || source == 0 || field == 0)
        return false;
    batchSize = std::min(maxBatch, integer(GL_MAX_VIEWPORTS));
    glGetIntegerv(GL_VIEWPORT, viewport);
    const Size size{viewport[2], viewport[3]};
    if (batchSize < 1 || size.width <= 0 || size.height <= 0)
        return false;
    // Square tiles, a multiple of the 16x16 blocks, at most maxTiles of them:
    // each batch of 16 is one draw.
    const double area = static_cast<double>(size.width) * size.height;
    int side = std::max(minTileSide, static_cast<int>(std::ceil(std::sqrt(area / maxTiles) / 16.0)) * 16);
    while (((size.width + side - 1) / side) * ((size.height + side - 1) / side) > maxTiles)
        side += 16;
    tileWidth = tileHeight = side;
    tilesWide = (size.width + side - 1) / side;
    tilesHigh = (size.height + side - 1) / side;
    if (static_cast<int>(tiles.GetWidth()) != tilesWide || static_cast<int>(tiles.GetHeight()) != tilesHigh) {
        tiles.Release();
        if (!tiles.Create(static_cast<GLuint>(tilesWide), static_cast<GLuint>(tilesHigh), GL_RGBA8))
            return false;
    }
    const auto blocksWide = static_cast<GLuint>((size.width + 15) / 16);
    const auto blocksHigh = static_cast<GLuint>((size.height + 15) / 16);
    if (blocks.GetWidth() != blocksWide || blocks.GetHeight() != blocksHigh) {
        blocks.Release();
        if (!blocks.Create(blocksWide, blocksHigh, GL_RGBA8))
            return false;
    }

    markStagePart(partMainTiles);
    const float width = static_cast<float>(size.width);
    const float height = static_cast<float>(size.height);
    {
        ffglex::ScopedDrawTarget into(blocks.GetFramebufferId(), static_cast<GLsizei>(blocksWide),
                                      static_cast<GLsizei>(blocksHigh));
        ffglex::ScopedProgramUse useProgram(classifyProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(0, source);
        units.Bind(1, field);
        classifyProgram.SetUniformInt("source", 0);
        classifyProgram.SetUniformInt("field", 1);
        classifyProgram.SetUniform("maxUV", frame.maxU, frame.maxV);
        classifyProgram.SetUniform("drawSize", width, height);
        classifyProgram.SetUniform("maskMode", frame.maskMode);
        classifyProgram.SetUniform("lumaKey", frame.lumaKey);
        classifyProgram.SetUniform("blurLimit", blurLimit);
        frame.quad->Draw();
    }
    {
        ffglex::ScopedDrawTarget into(tiles.GetFramebufferId(), static_cast<GLsizei>(tilesWide),
                                      static_cast<GLsizei>(tilesHigh));
        ffglex::ScopedProgramUse useProgram(joinProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(0, blocks.GetTextureId());
        joinProgram.SetUniformInt("blocks", 0);
        joinProgram.SetUniform("tileSize", static_cast<float>(tileWidth), static_cast<float>(tileHeight));
        frame.quad->Draw();
    }
    // Transparent black everywhere, as the program writes in the empty tiles.
    {
        ScopedViewportArray kept(1);
        GLfloat clearColour[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
        glEnable(GL_SCISSOR_TEST);
        glScissor(viewport[0], viewport[1], viewport[2], viewport[3]);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    }
    return true;
}

void MainTiles::draw(ffglex::ShaderProgram& program, GLuint tilesUnit, const ffglex::FullScreenQuad& quad) const
{
    markStagePart(partMainDraw);
    ScopedViewportArray kept(batchSize);
    ffglex::ScopedTextureUnits units;
    units.Bind(tilesUnit, tiles.GetTextureId());
    program.SetUniformInt("fxTiles", static_cast<int>(tilesUnit));
    program.SetUniformInt("fxBatchSize", batchSize);

    std::vector<GLfloat> rects;
    for (int b = 0; b < batchSize; ++b) {
        for (int k = 0; k < 4; ++k)
            rects.push_back(static_cast<GLfloat>(viewport[k]));
        glEnablei(GL_SCISSOR_TEST, static_cast<GLuint>(b));
    }
    glViewportArrayv(0, static_cast<GLsizei>(batchSize), rects.data());

    const int count = tilesWide * tilesHigh;
    std::vector<GLint> boxes(static_cast<size_t>(4 * batchSize));
    for (int first = 0; first < count; first += batchSize) {
        for (int b = 0; b < batchSize; ++b) {
            const int tile = std::min(first + b, count - 1);
            GLint* box = &boxes[static_cast<size_t>(4 * b)];
            box[0] = viewport[0] + (tile % tilesWide) * tileWidth;
            box[1] = viewport[1] + (tile / tilesWide) * tileHeight;
            box[2] = tileWidth;
            box[3] = tileHeight;
        }
        glScissorArrayv(0, static_cast<GLsizei>(batchSize), boxes.data());
        program.SetUniformInt("fxFirstTile", first);
        quad.Draw();
    }
}

} // namespace fx
