// The wrapper main around an effect's own main: generic inertia, studio 3D
// and motion reveal, each under its composition switch, plus the 2D-to-3D
// helpers at their edges. Evaluated on the GPU like the library tests.

#include "ShaderLibraryProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>

using namespace shaderprobe;

namespace {

// CPU counterpart of GLSL smoothstep, used to predict the shader's fade; a and b must differ. For
// example, a 0.0015, b 0.005 and x 0.0025 give t = 0.2857 and a result of about 0.198.
float cpuSmoothstep(float a, float b, float x)
{
    const float t = std::fmin(std::fmax((x - a) / (b - a), 0.0f), 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// The displacement the wrapper applies for a filtered displacement d.
void expectedShift(float dx, float dy, float inertia, float& sx, float& sy)
{
    const float dl = std::sqrt(dx * dx + dy * dy);
    // A displacement longer than 0.02 is scaled back to length 0.02. For d = (0.1, 0), limit is
    // 0.2, fade is 1 and Inertia 2 gives a shift of (0.04, 0).
    const float limit = dl > 0.02f ? 0.02f / dl : 1.0f;
    // Displacements under 0.0015 give no shift, which is the "below the rest threshold" case at
    // 0.001. The diagonal case (0.003, -0.004) has length exactly 0.005, so it is shifted by its
    // full size.
    const float fade = cpuSmoothstep(0.0015f, 0.005f, dl);
    sx = dx * limit * fade * inertia;
    sy = dy * limit * fade * inertia;
}

} // namespace

// The effect returns its own coordinate p as colour, so each output pixel shows the coordinate the
// wrapper handed it. The expected value is the pixel centre minus the predicted shift.
TEST(WrapperMain, GenericInertiaShiftsTheEffectsCoordinate)
{
    struct Case {
        const char* name;
        bool genericInertia;
        float inertia;
        float preFiltered; // fxInertiaPre
        Pixel physics;     // ba: displacement
        Pixel inertiaField;
    };
    const Case cases[] = {
        {"Inertia at 0", true, 0.0f, 0.0f, {0, 0, 0.01f, 0.0f}, {0, 0, 0, 0}},
        {"below the rest threshold", true, 1.0f, 0.0f, {0, 0, 0.001f, 0.0f}, {0, 0, 0, 0}},
        {"fading in", true, 1.0f, 0.0f, {0, 0, 0.0025f, 0.0f}, {0, 0, 0, 0}},
        {"full, diagonal", true, 1.0f, 0.0f, {0, 0, 0.003f, -0.004f}, {0, 0, 0, 0}},
        {"limited to 0.02, doubled", true, 2.0f, 0.0f, {0, 0, 0.1f, 0.0f}, {0, 0, 0, 0}},
        {"pre-filtered field", true, 1.0f, 1.0f, {0, 0, 0, 0}, {0.0f, 0.1f, 0, 0}},
        {"switched off", false, 2.0f, 0.0f, {0, 0, 0.1f, 0.0f}, {0, 0, 0, 0}},
    };
    // Four pixels in one row, so x reads (x + 0.5) / 4 and y reads 0.5 before any shift.
    const Pixels inputs(4, Pixel{0, 0, 0, 0});
    for (const Case& c : cases) {
        const GLuint physics = makeUniformTexture(4, 4, c.physics);
        const GLuint inertia = makeUniformTexture(4, 4, c.inertiaField);
        const Pixels result =
            evaluateRow("vec4(p, 0.0, 1.0)", inputs, {{"Inertia", {c.inertia}}, {"fxInertiaPre", {c.preFiltered}}},
                        {{"physField", physics}, {"inertiaField", inertia}}, {c.genericInertia, false, false});
        // Both textures are deleted before the size assertion, so a failed case leaves no textures
        // behind.
        glDeleteTextures(1, &physics);
        glDeleteTextures(1, &inertia);
        ASSERT_EQ(result.size(), inputs.size()) << c.name;

        float sx = 0, sy = 0;
        // With the switch off or Inertia at 0 the expected shift stays zero, so those cases expect
        // the unshifted coordinate.
        if (c.genericInertia && c.inertia > 0.0f) {
            // A pre-filter value above 0.5 takes the displacement from the inertia field's rg
            // instead of the physics field's ba. For (0, 0.1) this gives a shift of (0, 0.02), so
            // y reads 0.48.
            const bool pre = c.preFiltered > 0.5f;
            expectedShift(pre ? c.inertiaField[0] : c.physics[2], pre ? c.inertiaField[1] : c.physics[3], c.inertia, sx,
                          sy);
        }
        for (size_t x = 0; x < result.size(); ++x)
            expectNear(result[x], {(x + 0.5f) / 4.0f - sx, 0.5f - sy, 0, 1}, 1e-6f, c.name);
    }
}

TEST(WrapperMain, MotionRevealShowsTheEffectWhereThePictureMoves)
{
    // A red input and a blue effect, so the output's red-to-blue balance shows the effect's share
    // directly.
    const Pixel input = {1, 0, 0, 1};
    const Pixel effect = {0, 0, 1, 1};
    struct Case {
        const char* name;
        bool motionReveal;
        float mode;
        float motion;
        float reveal; // r of revealField
        float effectShare;
    };
    const Case cases[] = {
        {"No Motion", true, 0.0f, 1.0f, 0.0f, 1.0f},
        {"still picture", true, 1.0f, 1.0f, 0.0f, 0.0f},
        {"moving picture", true, 1.0f, 1.0f, 1.0f, 1.0f},
        {"half motion", true, 1.0f, 1.0f, 0.26f, 0.5f},
        {"half strength, still", true, 1.0f, 0.5f, 0.0f, 0.5f},
        {"strength off", true, 1.0f, 0.0005f, 0.0f, 1.0f},
        {"switched off", false, 1.0f, 1.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const GLuint reveal = makeUniformTexture(2, 1, {c.reveal, 0, 0, 1});
        const Pixels result = evaluateRow("vec4(0.0, 0.0, 1.0, 1.0)", {input, input},
                                          {{"Motion_Mode", {c.mode}}, {"Motion", {c.motion}}},
                                          {{"revealField", reveal}}, {false, false, c.motionReveal});
        glDeleteTextures(1, &reveal);
        ASSERT_EQ(result.size(), 2u) << c.name;
        Pixel expected{};
        for (size_t i = 0; i < 4; ++i)
            expected[i] = input[i] + (effect[i] - input[i]) * c.effectShare;
        // The reveal field and the input are both uniform, so checking one pixel is enough.
        expectNear(result[0], expected, 1e-5f, c.name);
    }
}

TEST(WrapperMain, StudioThreeDOnlyWhenSwitchedOnAndAsked)
{
    // A full-frame field: the drop shadow is as dark as the field allows.
    const GLuint field = makeUniformTexture(8, 8, {1, 1, 1, 0.5f});
    // An all-zero physics field, so no displacement can move the sample.
    const GLuint still = makeUniformTexture(1, 1, {0, 0, 0, 0});
    struct Case {
        const char* name;
        bool make3D;
        float studio3D;
        Pixel expected;
    };
    // The shadow term 0.55 + 0.35 = 0.9 times shadow 0.7 under a transparent effect.
    const Case cases[] = {
        {"off", true, 0.0f, {0, 0, 0, 0}},
        {"on", true, 1.0f, {0, 0, 0, 0.63f}},
        {"switched off", false, 1.0f, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Pixels result =
            evaluateRow("vec4(0.0)", {{0, 0, 0, 0}}, {{"Studio_3D", {c.studio3D}}, {"fieldTexel", {0.125f, 0.125f}}},
                        {{"maskField", field}, {"physField", still}}, {false, c.make3D, false});
        ASSERT_EQ(result.size(), 1u) << c.name;
        expectNear(result[0], c.expected, 1e-5f, c.name);
    }
    glDeleteTextures(1, &field);
    glDeleteTextures(1, &still);
}

TEST(StudioThreeD, ShadowIsCappedAndNeverUnderOpaquePixels)
{
    const GLuint field = makeUniformTexture(8, 8, {1, 1, 1, 0.5f});
    const GLuint still = makeUniformTexture(1, 1, {0, 0, 0, 0});
    const Pixels inputs = {{0, 0, 0, 0}, {0.3f, 0.4f, 0.5f, 1.0f}};
    // No relief and no rim: only the shadow can change the colour.
    const Pixels result = evaluateRow("make3DPM(a, p, 0.0, 0.0, 5.0)", inputs, {{"fieldTexel", {0.125f, 0.125f}}},
                                      {{"maskField", field}, {"physField", still}});
    const Pixels rim = evaluateRow("rimTube3(p, 0.0, vec3(1.0), vec3(1.0), vec3(1.0), 1.0, 0.0, 1.0)", {{0, 0, 0, 0}},
                                   {{"fieldTexel", {0.125f, 0.125f}}}, {{"maskField", field}});
    // Textures are freed before any assertion can end the test early.
    glDeleteTextures(1, &field);
    glDeleteTextures(1, &still);
    ASSERT_EQ(result.size(), inputs.size());
    expectNear(result[0], {0, 0, 0, 0.9f}, 1e-5f, "shadow over nothing");
    expectNear(result[1], inputs[1], 1e-5f, "opaque effect pixel");
    ASSERT_EQ(rim.size(), 1u);
    // A tolerance of 0: a rim of width 0 must give exactly zero.
    expectNear(rim[0], {0, 0, 0, 0}, 0.0f, "rimTube3 of width 0");
}

// Whatever the effect writes, the wrapper main hands the host finite colour
// with alpha in 0..1 and colour in 0..alpha; valid colour passes unchanged.
TEST(WrapperMain, HandsTheHostFinitePremultipliedColour)
{
    struct Case {
        const char* name;
        Pixel written;
        Pixel expected;
    };
    const Case cases[] = {
        {"valid", {0.2f, 0.1f, 0.05f, 0.5f}, {0.2f, 0.1f, 0.05f, 0.5f}},
        {"colour above alpha and below 0", {2.0f, -1.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 0.5f, 0.5f}},
        {"alpha above 1", {0.3f, 0.2f, 0.1f, 1.5f}, {0.3f, 0.2f, 0.1f, 1.0f}},
        {"negative alpha", {0.3f, 0.2f, 0.1f, -1e9f}, {0.0f, 0.0f, 0.0f, 0.0f}},
        {"NaN", {kNaN, 0.2f, 0.1f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
        {"infinite", {0.2f, kInf, 0.1f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    Probe probe;
    // The effect's main only copies the input texel at its own pixel, so any change in the output
    // comes from the wrapper's clean-up. For example, (2, -1, 0.5, 0.5) has its colour clamped
    // into 0..alpha and becomes (0.5, 0, 0.5, 0.5).
    probe.fragmentSource = completeSource(
        kLibraryParams,
        fx::composeMainSource("void main() { fragColor = texelFetch(inputTexture, ivec2(gl_FragCoord.xy), 0); }\n",
                              {}));
    // One pixel per case in case order, so result[i] pairs with cases[i].
    probe.width = static_cast<int>(std::size(cases));
    for (const Case& c : cases)
        probe.input.push_back(c.written);
    const Pixels result = run(probe);
    ASSERT_EQ(result.size(), std::size(cases));
    for (size_t i = 0; i < result.size(); ++i)
        expectNear(result[i], cases[i].expected, 1e-6f, cases[i].name);
}
