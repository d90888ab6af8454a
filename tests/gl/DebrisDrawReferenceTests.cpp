// The debris drawing pass, with the tile pass that narrows its culling,
// against the reference copy of its earlier text, which ran the whole
// per-piece body for every piece at every pixel: for every material and a few
// sets of pieces, both draw the same picture into RGBA32F targets, equal up
// to float rounding.
//
// The pieces are made up rather than simulated, so every case shows up on a
// small picture: dead ones, pieces near the floor (shadows), in front of and
// behind the picture, fast and slow, at the end of their life, and a cluster
// of overlapping pieces whose order of composition shows.

#include "GLFixture.h"
#include "PassReference.h"

#include "PipelineShaders.h"
#include "framework/Debris.h"
#include "framework/DebrisMaterials.h"
#include "gltoolkit/FullScreenQuad.h"
#include "gltoolkit/RenderTarget.h"
#include "gltoolkit/ScopedBindings.h"
#include "gltoolkit/ShaderProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <vector>

namespace vesktest {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 90;
constexpr int kPieces = 96;
constexpr float kAspect = static_cast<float>(kWidth) / kHeight;
constexpr float kLastDt = 1.0f / 30.0f;
constexpr int kTile = fx::debrisTileSize;

// A small deterministic generator, the same on every platform.
class Numbers {
public:
    explicit Numbers(uint32_t seed) : state(seed * 2654435761u + 1u) {}
    float between(float low, float high)
    {
        state = state * 1664525u + 1013904223u;
        return low + (high - low) * static_cast<float>(state >> 8) / 16777216.0f;
    }

private:
    uint32_t state;
};

// S0 (position, velocity), S1 (life, -, angle, -), S2 (size, phase), S3 (z, -, tilt, -).
struct PieceStates {
    std::array<std::vector<float>, 4> texels;
};

PieceStates makePieces(uint32_t seed)
{
    Numbers n(seed);
    PieceStates states;
    for (auto& t : states.texels)
        t.assign(kPieces * 4, 0.0f);
    for (int i = 0; i < kPieces; ++i) {
        float* s0 = &states.texels[0][i * 4];
        float* s1 = &states.texels[1][i * 4];
        float* s2 = &states.texels[2][i * 4];
        float* s3 = &states.texels[3][i * 4];
        const bool clustered = i % 3 == 0; // overlapping pieces around one spot
        const bool nearFloor = i % 5 == 1;
        s0[0] = clustered ? n.between(0.45f, 0.55f) : n.between(-0.05f, 1.05f);
        s0[1] = clustered ? n.between(0.45f, 0.6f) : nearFloor ? n.between(-0.02f, 0.2f) : n.between(0.0f, 1.0f);
        const bool fast = i % 4 == 2;
        s0[2] = fast ? n.between(-3.0f, 3.0f) : n.between(-0.2f, 0.2f);
        s0[3] = fast ? n.between(-3.0f, 3.0f) : n.between(-0.2f, 0.2f);
        s1[0] = i % 7 == 3 ? n.between(-0.5f, 0.0f) : n.between(0.02f, 1.0f); // some dead, some ending
        s1[2] = n.between(-3.2f, 3.2f);
        s2[0] = n.between(0.015f, 0.07f);
        s2[1] = n.between(0.0f, 9.0f);
        s3[0] = n.between(-1.2f, 1.5f); // in front of the picture below -0.05
        s3[2] = n.between(-3.2f, 3.2f);
    }
    return states;
}

// A picture with transparent parts, colour gradients and a floor band, as
// the premultiplied effect picture; and an atlas with transparent tiles.
std::vector<uint8_t> makePicture(int width, int height, uint32_t seed)
{
    Numbers n(seed);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float u = (x + 0.5f) / width;
            const float v = (y + 0.5f) / height;
            float a = (u > 0.3f && u < 0.7f) || v < 0.1f ? 1.0f : (u < 0.15f ? 0.0f : n.between(0.0f, 1.0f));
            if ((x / 16 + y / 16) % 5 == 0)
                a = 0.0f;
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(255.0f * a * u);
            p[1] = static_cast<uint8_t>(255.0f * a * v);
            p[2] = static_cast<uint8_t>(255.0f * a * n.between(0.0f, 1.0f));
            p[3] = static_cast<uint8_t>(255.0f * a);
        }
    }
    return pixels;
}

class DebrisDrawReference : public testing::Test {
protected:
    void SetUp() override
    {
        reference = vesktest::referenceShader("DebrisDraw.frag");
        ASSERT_FALSE(reference.empty());
        ASSERT_TRUE(referenceProgram.Compile(pipeline_shaders::Fullscreen_vert, reference.c_str()));
        ASSERT_TRUE(currentProgram.Compile(pipeline_shaders::Fullscreen_vert, pipeline_shaders::DebrisDraw_frag));
        ASSERT_TRUE(tilesProgram.Compile(pipeline_shaders::Fullscreen_vert, pipeline_shaders::DebrisTiles_frag));
        ASSERT_TRUE(tiles.Create((kWidth + kTile - 1) / kTile, (kHeight + kTile - 1) / kTile, GL_RGBA32F));
        ASSERT_TRUE(quad.Create());
        ASSERT_TRUE(referenceOut.Create(kWidth, kHeight, GL_RGBA32F));
        ASSERT_TRUE(currentOut.Create(kWidth, kHeight, GL_RGBA32F));
        picture = makePicture(kWidth, kHeight, 7);
        const std::vector<uint8_t> atlas = makePicture(384, 256, 11);
        fxTexture = makeTexture(kWidth, kHeight, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
        atlasTexture = makeTexture(384, 256, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, atlas.data());
        ASSERT_TRUE(glOk());
    }

    void TearDown() override
    {
        glDeleteTextures(1, &fxTexture);
        glDeleteTextures(1, &atlasTexture);
        glDeleteTextures(4, stateTextures.data());
        referenceOut.Release();
        currentOut.Release();
        tiles.Release();
        tilesProgram.Release();
        quad.Release();
        referenceProgram.Release();
        currentProgram.Release();
        EXPECT_TRUE(glOk());
    }

    void loadPieces(const PieceStates& states)
    {
        glDeleteTextures(4, stateTextures.data());
        for (int s = 0; s < 4; ++s)
            stateTextures[s] = makeTexture(kPieces, 1, GL_RGBA32F, GL_RGBA, GL_FLOAT, states.texels[s].data());
    }

    // The inputs of both passes as Debris::run gives them.
    fx::DebrisDrawInputs drawInputs(float ptime) const
    {
        fx::DebrisDrawInputs inputs;
        for (int s = 0; s < 4; ++s)
            inputs.states[s] = stateTextures[s];
        inputs.picture = fxTexture;
        inputs.atlas = atlasTexture;
        inputs.tiles = tiles.GetTextureId();
        inputs.viewWidth = static_cast<float>(kWidth);
        inputs.viewHeight = static_cast<float>(kHeight);
        inputs.aspect = kAspect;
        inputs.lastDt = kLastDt;
        inputs.ptime = ptime;
        return inputs;
    }

    // The tile pass as the framework runs it before the drawing pass.
    void drawTiles(const fx::DebrisMaterial& m)
    {
        ffglex::ScopedDrawTarget into(tiles.GetFramebufferId(), static_cast<GLsizei>(tiles.GetWidth()),
                                      static_cast<GLsizei>(tiles.GetHeight()));
        ffglex::ScopedProgramUse use(tilesProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        fx::setDebrisTilesInputs(tilesProgram, units, drawInputs(0.0f), m);
        quad.Draw();
    }

    // The drawing pass with the inputs the framework sets.
    void draw(ffglex::ShaderProgram& program, const ffglex::RenderTarget& target, const fx::DebrisMaterial& m,
              float ptime)
    {
        ffglex::ScopedDrawTarget into(target.GetFramebufferId(), static_cast<GLsizei>(target.GetWidth()),
                                      static_cast<GLsizei>(target.GetHeight()));
        ffglex::ScopedProgramUse use(program.GetProgramId());
        ffglex::ScopedTextureUnits units;
        fx::setDebrisDrawInputs(program, units, drawInputs(ptime), m);
        quad.Draw();
    }

    std::string reference;
    std::vector<uint8_t> picture;
    ffglex::ShaderProgram referenceProgram;
    ffglex::ShaderProgram currentProgram;
    ffglex::ShaderProgram tilesProgram;
    ffglex::RenderTarget tiles;
    ffglex::FullScreenQuad quad;
    ffglex::RenderTarget referenceOut;
    ffglex::RenderTarget currentOut;
    GLuint fxTexture = 0;
    GLuint atlasTexture = 0;
    std::array<GLuint, 4> stateTextures{};
};

TEST_F(DebrisDrawReference, EveryMaterialDrawsWhatTheWholeLoopDrew)
{
    // Float rounding of the same sums computed in a different place; any real
    // change (a missed piece, a different order) moves colours by far more.
    constexpr float kRounding = 1e-6f;
    float largest = 0.0f;
    for (uint32_t set = 0; set < 3; ++set) {
        loadPieces(makePieces(100 + set));
        for (int material = 0; material < fx::debrisMaterialCount; ++material) {
            SCOPED_TRACE(testing::Message() << "piece set " << set << ", material " << material);
            const float ptime = 0.37f + 1.13f * static_cast<float>(set);
            draw(referenceProgram, referenceOut, fx::debrisMaterials[material], ptime);
            drawTiles(fx::debrisMaterials[material]);
            draw(currentProgram, currentOut, fx::debrisMaterials[material], ptime);
            ASSERT_TRUE(glOk());
            const std::vector<float> expected = readFloats(referenceOut);
            const std::vector<float> actual = readFloats(currentOut);
            // The pieces must show, or the comparison would prove nothing.
            int drawnOver = 0;
            for (size_t i = 0; i < expected.size(); ++i)
                drawnOver += std::fabs(expected[i] - picture[i] / 255.0f) > 1e-3f;
            EXPECT_GT(drawnOver, static_cast<int>(expected.size() / 50)) << "too few pixels show pieces";
            const Difference d = compareFloats(expected, actual, kWidth, kHeight);
            EXPECT_LE(d.largest, kRounding) << d.differing << " components differ, the largest at (" << d.x << ", "
                                            << d.y << ") component " << d.component;
            largest = std::max(largest, d.largest);
        }
    }
    std::printf("largest difference from the reference: %g\n", static_cast<double>(largest));
}

} // namespace
} // namespace vesktest
