/*
 * Carries out the split described in TileSplit.h. start compiles the classifying and joining
 * programs. prepare records the caller's viewport, draws the classes into blocks and then into
 * tiles, and clears that viewport. draw or drawBordered then shades the pass in batches, with one
 * viewport and one scissor box per tile. The viewport, batch size and tile grid stored by prepare
 * are the shared state the later draws and prepareAgain read, so a successful prepare must come
 * first.
 */
#include "framework/TileSplit.h"

#include "framework/Composition.h"

#include "PipelineShaders.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace fx {

namespace {

// Viewports per draw at most. ScopedViewportArray's arrays have this length, so no instance may
// cover more viewports than this.
constexpr int maxBatch = 16;
// Tiles at most, and their smallest side.
constexpr int maxTiles = 256;
constexpr int minTileSide = 16;

// The first viewports' rectangles, scissor boxes and scissor switches, kept
// at construction and set again at the end.
class ScopedViewportArray {
public:
    // Viewports are read as floats and written back with glViewportIndexedfv, so fractional
    // rectangles survive the round trip.
    explicit ScopedViewportArray(int viewports) : count(viewports)
    {
        for (int i = 0; i < count; ++i) {
            const auto index = static_cast<GLuint>(i);
            glGetFloati_v(GL_VIEWPORT, index, rects[i]);
            glGetIntegeri_v(GL_SCISSOR_BOX, index, boxes[i]);
            scissorOn[i] = glIsEnabledi(GL_SCISSOR_TEST, index) == GL_TRUE;
        }
    }
    // Puts back the rectangle, box and per-index scissor switch for the same indices, whatever
    // state the draw left them in.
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

// The vertex stage's own varying is renamed to fxVertexUV, the name the geometry stage works with.
std::string TileSplit::vertexStage(const std::string& vertexCode, const char* varying)
{
    return replaceAll(vertexCode, varying, "fxVertexUV");
}

std::string TileSplit::geometryStage(const char* varying)
{
    // The geometry stage's fxPassUV is renamed to the pass's varying, so the fragment stage reads
    // the name it was written with.
    return replaceAll(pipeline_shaders::TileSplit_geom, "fxPassUV", varying);
}

// Clearing prepared makes prepareAgain refuse until the next successful prepare.
void TileSplit::stop()
{
    classifyProgram.Release();
    joinProgram.Release();
    blocks.Release();
    tiles.Release();
    prepared = false;
}

// The join is not compiled if the classifier fails, and ready then stays false, so prepare
// refuses.
bool TileSplit::start(const char* classifyFragment)
{
    return classifyProgram.Compile(pipeline_shaders::Fullscreen_vert, classifyFragment) &&
           joinProgram.Compile(pipeline_shaders::Fullscreen_vert, pipeline_shaders::TileJoin_frag);
}

bool TileSplit::prepare(const ffglex::FullScreenQuad& quad,
                        const std::function<void(ffglex::ShaderProgram&, ffglex::ScopedTextureUnits&)>& bindInputs,
                        int marginBlocks)
{
    // Cleared first, so every early return below leaves prepareAgain refusing.
    prepared = false;
    if (!ready())
        return false;
    // GL_MAX_VIEWPORTS caps the batch, because each tile of a batch needs its own viewport.
    batchSize = std::min(maxBatch, static_cast<int>(ffglex::glInteger(GL_MAX_VIEWPORTS)));
    // The caller's viewport is read before the draw targets below replace it; clearViewport,
    // drawBordered and prepareAgain all use it.
    glGetIntegerv(GL_VIEWPORT, viewport);
    const Size size{viewport[2], viewport[3]};
    if (batchSize < 1 || size.width <= 0 || size.height <= 0)
        return false;
    // Square tiles, a multiple of the blocks, at most maxTiles of them: each
    // batch of 16 is one draw.
    const double area = static_cast<double>(size.width) * size.height;
    // The area is split into maxTiles squares and the side is rounded up to whole blocks. At
    // 1280x720: 921600/256 = 3600, root 60, 60/16 rounds up to 4 blocks, so 64 pixels and 20x12 =
    // 240 tiles.
    int side = std::max(minTileSide,
                        static_cast<int>(std::ceil(std::sqrt(area / maxTiles) / tileBlockSide)) * tileBlockSide);
    // Rounding up on each axis can still exceed maxTiles, so the side grows one block at a time
    // until the grid fits.
    while (((size.width + side - 1) / side) * ((size.height + side - 1) / side) > maxTiles)
        side += tileBlockSide;
    tileSide = side;
    tilesWide = (size.width + side - 1) / side;
    tilesHigh = (size.height + side - 1) / side;
    // Recreated only when the grid size changes, so a steady viewport keeps its texture.
    if (static_cast<int>(tiles.GetWidth()) != tilesWide || static_cast<int>(tiles.GetHeight()) != tilesHigh) {
        tiles.Release();
        if (!tiles.Create(static_cast<GLuint>(tilesWide), static_cast<GLuint>(tilesHigh), GL_RGBA8))
            return false;
    }
    // Partial blocks at the far edges count as whole ones: 1080 rows give 68 blocks.
    const auto blocksWide = static_cast<GLuint>((size.width + tileBlockSide - 1) / tileBlockSide);
    const auto blocksHigh = static_cast<GLuint>((size.height + tileBlockSide - 1) / tileBlockSide);
    if (blocks.GetWidth() != blocksWide || blocks.GetHeight() != blocksHigh) {
        blocks.Release();
        if (!blocks.Create(blocksWide, blocksHigh, GL_RGBA8))
            return false;
    }

    {
        // Each pass sits in its own scope, so its framebuffer, viewport, program and texture
        // bindings return to the caller's before the next pass begins.
        ffglex::ScopedDrawTarget into(blocks.GetFramebufferId(), static_cast<GLsizei>(blocksWide),
                                      static_cast<GLsizei>(blocksHigh));
        ffglex::ScopedProgramUse useProgram(classifyProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        bindInputs(classifyProgram, units);
        classifyProgram.SetUniform("drawSize", static_cast<float>(size.width), static_cast<float>(size.height));
        quad.Draw();
    }
    {
        ffglex::ScopedDrawTarget into(tiles.GetFramebufferId(), static_cast<GLsizei>(tilesWide),
                                      static_cast<GLsizei>(tilesHigh));
        ffglex::ScopedProgramUse useProgram(joinProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        // The join samples the blocks just drawn; unit 0's earlier texture returns when this scope
        // ends.
        units.Bind(0, blocks.GetTextureId());
        joinProgram.SetUniformInt("blocks", 0);
        joinProgram.SetUniform("tileSide", static_cast<float>(tileSide));
        // A negative margin counts as none.
        joinProgram.SetUniformInt("margin", std::max(marginBlocks, 0));
        quad.Draw();
    }
    // Both scopes have ended, so the caller's framebuffer and viewport are bound again, and this
    // clears the target the pass will draw into.
    clearViewport();
    prepared = true;
    return true;
}

bool TileSplit::prepareAgain()
{
    GLint now[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, now);
    // Classes belong to one viewport. Any change of origin or size, or no successful prepare since
    // stop, refuses.
    if (!prepared || !std::equal(now, now + 4, viewport))
        return false;
    clearViewport();
    return true;
}

// Transparent black everywhere, as the program writes in the empty tiles.
void TileSplit::clearViewport() const
{
    // Viewport 0's rectangle, box and scissor switch are kept, since the scissor below overrides
    // them.
    ScopedViewportArray kept(1);
    GLfloat clearColour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    // glClear ignores the viewport, so the scissor limits the clear to the viewport's rectangle.
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewport[0], viewport[1], viewport[2], viewport[3]);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
}

void TileSplit::drawBordered(ffglex::ShaderProgram& program, GLuint tilesUnit, const ffglex::FullScreenQuad& quad,
                             int border) const
{
    // All batchSize viewports and their scissor state change below and are restored on return.
    ScopedViewportArray kept(batchSize);
    ffglex::ScopedTextureUnits units;
    units.Bind(tilesUnit, tiles.GetTextureId());
    program.SetUniformInt("fxTiles", static_cast<int>(tilesUnit));
    program.SetUniformInt("fxBatchSize", batchSize);

    border = std::max(border, 0);
    // The whole target keeps the viewport's origin and grows by the border on both sides: a border
    // of 8 around 1280x720 gives 1296x736.
    const GLint whole[4] = {viewport[0], viewport[1], viewport[2] + 2 * border, viewport[3] + 2 * border};
    std::vector<GLfloat> rects;
    for (int b = 0; b < batchSize; ++b) {
        for (int k = 0; k < 4; ++k)
            rects.push_back(static_cast<GLfloat>(whole[k]));
        // Each viewport clips to its own tile's box; the geometry stage chooses which viewports
        // receive the triangles.
        glEnablei(GL_SCISSOR_TEST, static_cast<GLuint>(b));
    }
    // Every viewport is the whole target, so a pixel lands in the same place whichever viewport
    // draws it; only the scissor boxes differ.
    glViewportArrayv(0, static_cast<GLsizei>(batchSize), rects.data());

    const int count = tilesWide * tilesHigh;
    std::vector<GLint> boxes(static_cast<size_t>(4 * batchSize));
    for (int first = 0; first < count; first += batchSize) {
        for (int b = 0; b < batchSize; ++b) {
            // A short last batch fills its spare viewports with the last tile, so every box is a
            // real tile.
            const int tile = std::min(first + b, count - 1);
            const int column = tile % tilesWide;
            const int row = tile / tilesWide;
            // Tiles start inside the border: with border 8 and side 64, column 2 starts at 8 + 128
            // = 136.
            GLint x0 = whole[0] + border + column * tileSide;
            GLint y0 = whole[1] + border + row * tileSide;
            GLint x1 = x0 + tileSide;
            GLint y1 = y0 + tileSide;
            // Tiles on an edge reach through the border to the target's edge. With border 8 at
            // 1280x720, column 19 spans 1224 to 1296 instead of 1288.
            if (column == 0)
                x0 = whole[0];
            if (row == 0)
                y0 = whole[1];
            if (column == tilesWide - 1)
                x1 = std::max(x1, whole[0] + whole[2]);
            if (row == tilesHigh - 1)
                y1 = std::max(y1, whole[1] + whole[3]);
            GLint* box = &boxes[static_cast<size_t>(4 * b)];
            box[0] = x0;
            box[1] = y0;
            box[2] = x1 - x0;
            box[3] = y1 - y0;
        }
        glScissorArrayv(0, static_cast<GLsizei>(batchSize), boxes.data());
        // The shader uses fxFirstTile to find which tiles this batch's viewports stand for.
        program.SetUniformInt("fxFirstTile", first);
        quad.Draw();
    }
}

} // namespace fx
