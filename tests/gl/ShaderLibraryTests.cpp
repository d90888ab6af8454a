// Functions of the common shader library and the safe-math wrappers,
// evaluated on the GPU through a composed main source (completed by the real
// quick-start preamble) and read back from an RGBA32F target, against values
// worked out on the CPU here.

#include "ShaderLibraryProbe.h"

#include "GooShader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

using namespace shaderprobe;

namespace {

// ---- CPU versions of the library functions under test

float fract(float x) { return x - std::floor(x); }

// A hash ends with fract of a product that can reach about 2e4, where one
// float step is 2e-3, and the GPU may fuse or reorder the multiply-adds of
// dot(); so each CPU value carries a slack proportional to that product.
struct Hashed {
    float value;
    float slack;
};

// The slack grows with the product: at 1e4 it is 1e-4 + 2e-2, about twenty float steps at that
// magnitude.
Hashed fractWithSlack(float product) { return {fract(product), 1e-4f + 2e-6f * std::fabs(product)}; }

Hashed cpuHash11(float p)
{
    p = fract(p * 0.1031f);
    p *= p + 33.33f;
    // p * (p + p) is the large final product, so its size is what fractWithSlack scales the slack
    // by.
    return fractWithSlack(p * (p + p));
}

Hashed cpuHash21(float x, float y)
{
    // q holds the fractions of x, y and x, and d is dot(q, q.yzx + 33.33) written out term by
    // term, one product per component.
    float q[3] = {fract(x * 0.1031f), fract(y * 0.1031f), fract(x * 0.1031f)};
    const float d = q[0] * (q[1] + 33.33f) + q[1] * (q[2] + 33.33f) + q[2] * (q[0] + 33.33f);
    for (float& c : q)
        c += d;
    // Adding d to each component before the final product is what pushes the product into the
    // large range the slack allows for.
    return fractWithSlack((q[0] + q[1]) * q[2]);
}

// Distance on the 0..1 circle: a hash just below 1 and one just above 0 agree.
float hashDistance(float a, float b)
{
    // e.g. a = 0.999 and b = 0.001 give d = 0.998, so the distance is 0.002.
    const float d = std::fabs(a - b);
    return std::fmin(d, 1.0f - d);
}

Hashed cpuVnoise(float x, float y)
{
    const float ix = std::floor(x), iy = std::floor(y);
    const float fx = x - ix, fy = y - iy;
    // Smoothstep weights 3t^2 - 2t^3 of the cell fraction, e.g. fx = 0.5 gives ux = 0.5, an even
    // blend of the two corners.
    const float ux = fx * fx * (3.0f - 2.0f * fx), uy = fy * fy * (3.0f - 2.0f * fy);
    const Hashed h00 = cpuHash21(ix, iy), h10 = cpuHash21(ix + 1, iy);
    const Hashed h01 = cpuHash21(ix, iy + 1), h11 = cpuHash21(ix + 1, iy + 1);
    const float bottom = h00.value + (h10.value - h00.value) * ux;
    const float top = h01.value + (h11.value - h01.value) * ux;
    // The weights are each at most 1, so summing the four corner slacks bounds the error of the
    // blend.
    return {bottom + (top - bottom) * uy, h00.slack + h10.slack + h01.slack + h11.slack};
}

Pixel cpuSafePM(const Pixel& c)
{
    // Any non-finite channel, alpha included, gives transparent black; otherwise alpha is clamped
    // to 0..1 and each colour to 0..1 and then to at most alpha, e.g. (0.8, 0.2, 0.1, 0.5) gives
    // (0.5, 0.2, 0.1, 0.5).
    for (float v : c)
        if (!std::isfinite(v))
            return {0, 0, 0, 0};
    const float a = std::fmin(std::fmax(c[3], 0.0f), 1.0f);
    Pixel out{};
    for (size_t i = 0; i < 3; ++i)
        out[i] = std::fmin(std::fmin(std::fmax(c[i], 0.0f), 1.0f), a);
    out[3] = a;
    return out;
}

float cpuSmoothstep(float a, float b, float x)
{
    const float t = std::fmin(std::fmax((x - a) / (b - a), 0.0f), 1.0f);
    // e.g. edges 0.08 and 0.16 at x = 0.12 give t = 0.5 and a result of 0.5.
    return t * t * (3.0f - 2.0f * t);
}

// Goo's main source as its configuration composes it: inertia of its own, no
// studio 3D, motion reveal available.
std::string gooSource()
{
    // Completed with gooParams instead of kLibraryParams, so the preamble declares the module's
    // own parameters.
    return completeSource(gooParams(), fx::composeMainSource(goo_shaders::Goo_glsl, {false, false, true}));
}

} // namespace

TEST(ShaderLibrary, SafePMGuardsTheOutput)
{
    // Cases: a colour above its alpha, NaN in a colour and in alpha, positive and negative
    // infinity, colour and alpha out of range, and an in-range pixel that must pass unchanged.
    const Pixels inputs = {
        {0.8f, 0.2f, 0.1f, 0.5f}, {kNaN, 0.2f, 0.1f, 1.0f}, {0.2f, 0.2f, 0.2f, kNaN}, {kInf, 0.0f, 0.0f, 1.0f},
        {0.1f, -kInf, 0.0f, 1.0f}, {-0.5f, 2.0f, 0.3f, 1.5f}, {0.3f, 0.3f, 0.3f, -0.2f}, {0.25f, 0.5f, 0.75f, 1.0f},
    };
    const Pixels result = evaluateRow("safePM(a)", inputs);
    ASSERT_EQ(result.size(), inputs.size());
    // One exact spot check besides the CPU comparison: red 0.8 is clamped down to alpha 0.5.
    EXPECT_EQ(result[0], (Pixel{0.5f, 0.2f, 0.1f, 0.5f}));
    for (size_t i = 0; i < inputs.size(); ++i)
        expectNear(result[i], cpuSafePM(inputs[i]), 1e-6f, "safePM" + describe(inputs[i]));
}

TEST(ShaderLibrary, HexUnpacksRedGreenBlue)
{
    // Each colour travels as a float in a.x; all are at most 0xffffff, below 2^24, so the float
    // holds the integer exactly.
    const int colours[] = {0x7a2bd6, 0x000000, 0xffffff, 0x9a0008};
    Pixels inputs;
    for (int c : colours)
        inputs.push_back({static_cast<float>(c), 0, 0, 0});
    const Pixels result = evaluateRow("vec4(hex(int(a.x)), 1.0)", inputs);
    ASSERT_EQ(result.size(), inputs.size());
    expectNear(result[0], {122.0f / 255, 43.0f / 255, 214.0f / 255, 1.0f}, 1e-6f, "0x7a2bd6");
    for (size_t i = 0; i < inputs.size(); ++i) {
        const int c = colours[i];
        // Each channel is one byte shifted out, e.g. 0x7a2bd6 >> 16 & 255 is 122.
        expectNear(result[i], {((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f, 1.0f}, 1e-6f,
                   "hex " + std::to_string(c));
    }
}

TEST(ShaderLibrary, MaskAtFollowsScopeAndMaskSource)
{
    // Premultiplied input pixels: greys of luma 0.08, 0.12 and 0.16, a
    // half-covered pixel whose straight luma is 0.2, a bright pixel with
    // alpha just below 1e-4, a fully transparent one and a dark opaque one.
    const Pixels inputs = {
        {0.08f, 0.08f, 0.08f, 1.0f}, {0.12f, 0.12f, 0.12f, 1.0f}, {0.16f, 0.16f, 0.16f, 1.0f},
        {0.1f, 0.1f, 0.1f, 0.5f},    {0.00009f, 0.00009f, 0.00009f, 0.00009f}, {0.0f, 0.0f, 0.0f, 0.0f},
        {0.02f, 0.02f, 0.02f, 1.0f},
    };
    // With the key at 0.12 the ramp runs from 0.08 to 0.16, so the three opaque greys should give
    // 0, 0.5 and 1.
    const float lumaKey = 0.12f;
    struct Case {
        float scope;
        float maskSource;
        const char* name;
    };
    const Case cases[] = {{1.0f, 1.0f, "Person, Luma Key"}, {1.0f, 0.0f, "Person, Alpha"}, {0.0f, 1.0f, "Full Frame"}};
    for (const Case& c : cases) {
        const std::vector<Uniform> uniforms = {
            {"Scope", {c.scope}}, {"Mask_Source", {c.maskSource}}, {"Luma_Key", {lumaKey}}};
        const Pixels result = evaluateRow("vec4(maskAt(p))", inputs, uniforms);
        ASSERT_EQ(result.size(), inputs.size()) << c.name;
        for (size_t i = 0; i < inputs.size(); ++i) {
            const Pixel& in = inputs[i];
            float expected = in[3];
            // Scope below 0.5 gives a mask of 1; a mask source above 0.5 keys the straight luma
            // in[0] / in[3], with alpha below 1e-4 giving 0; otherwise the mask is the alpha, e.g.
            // the half-covered pixel unpremultiplies to 0.2 and keys to 1.
            if (c.scope < 0.5f)
                expected = 1.0f;
            else if (c.maskSource > 0.5f)
                expected = in[3] < 1e-4f ? 0.0f : cpuSmoothstep(lumaKey - 0.04f, lumaKey + 0.04f, in[0] / in[3]);
            EXPECT_NEAR(result[i][0], expected, 1e-4f) << c.name << ", input " << describe(in);
        }
    }
}

TEST(ShaderLibrary, HashesMatchTheirCpuVersions)
{
    Pixels inputs;
    // 48 points spread over positive and negative x and y, plus one large pair and the origin.
    for (int i = 0; i < 48; ++i)
        inputs.push_back({i * 1.37f - 20.0f, i * -2.91f + 7.5f, 0, 0});
    inputs.push_back({1000.5f, -999.25f, 0, 0});
    inputs.push_back({0.0f, 0.0f, 0, 0});
    const Pixels result = evaluateRow("vec4(hash11(a.x), hash21(a.xy), 0.0, 1.0)", inputs);
    ASSERT_EQ(result.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        const Hashed h11 = cpuHash11(inputs[i][0]);
        const Hashed h21 = cpuHash21(inputs[i][0], inputs[i][1]);
        // Compared on the circle, so a CPU 0.9999 and a GPU 0.0001 count as 0.0002 apart.
        EXPECT_LE(hashDistance(result[i][0], h11.value), h11.slack) << "hash11(" << inputs[i][0] << ")";
        EXPECT_LE(hashDistance(result[i][1], h21.value), h21.slack) << "hash21" << describe(inputs[i]);
    }
}

TEST(ShaderLibrary, ValueNoiseAndFbmStayInZeroToOne)
{
    Pixels inputs;
    for (int i = 0; i < 256; ++i)
        inputs.push_back({(i % 32) * 3.17f - 50.0f, (i / 32) * 7.3f - 25.0f + i * 0.011f, 0, 0});
    const Pixels result = evaluateRow("vec4(vnoise(a.xy), fbm2(a.xy), 0.0, 1.0)", inputs);
    ASSERT_EQ(result.size(), inputs.size());
    float lowest[2] = {1, 1}, highest[2] = {0, 0};
    for (size_t i = 0; i < inputs.size(); ++i) {
        for (size_t c = 0; c < 2; ++c) {
            EXPECT_GE(result[i][c], 0.0f);
            EXPECT_LE(result[i][c], 1.0f);
            lowest[c] = std::fmin(lowest[c], result[i][c]);
            highest[c] = std::fmax(highest[c], result[i][c]);
        }
        const Hashed expected = cpuVnoise(inputs[i][0], inputs[i][1]);
        // Only vnoise has a CPU version here; fbm2 is checked for range and spread alone.
        EXPECT_NEAR(result[i][0], expected.value, expected.slack) << "vnoise" << describe(inputs[i]);
    }
    // A noise stuck at one value would pass the range check.
    EXPECT_GT(highest[0] - lowest[0], 0.5f);
    EXPECT_GT(highest[1] - lowest[1], 0.2f);
}

TEST(ShaderLibrary, SimplexNoiseMatchesTheReferenceValues)
{
    // VESK_TEST_DATA_DIR is a string macro; each data line holds x, y, z and the expected value,
    // and blank or # lines are skipped.
    std::ifstream file(std::string(VESK_TEST_DATA_DIR) + "/snoise3d-reference.txt");
    ASSERT_TRUE(file.good()) << "missing reference data";
    Pixels inputs;
    std::vector<float> expected;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        Pixel in{0, 0, 0, 0};
        float value = 0;
        // Lines that do not parse as four numbers are dropped, so inputs and expected stay paired
        // index by index.
        if (fields >> in[0] >> in[1] >> in[2] >> value) {
            inputs.push_back(in);
            expected.push_back(value);
        }
    }
    // Stops a file that parsed to almost nothing from passing with only a few comparisons.
    ASSERT_GE(inputs.size(), 10u);
    const Pixels result = evaluateRow("vec4(snoise(a.xyz), 0.0, 0.0, 1.0)", inputs);
    ASSERT_EQ(result.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i)
        EXPECT_NEAR(result[i][0], expected[i], 2e-4f) << "snoise" << describe(inputs[i]);
}

TEST(ShaderLibrary, RewrittenBuiltInsAreGuardedAtTheirEdges)
{
    // The probe calls the plain built-ins; the composition rewrites them.
    struct Case {
        const char* expression;
        Pixel argument;
        Pixel expected;
    };
    // The expected values show log and log2 of zero or a negative equal the function at 1e-30.
    const float log1e30 = std::log(1e-30f);
    // Zero-length normalize gives (0, 0, 1), (0, 0) or zero by size; equal smoothstep edges act as
    // a step at x >= edge; negative pow and sqrt arguments give 0; smoothstep(0, 2, 0.5) has t =
    // 0.25 and 0.0625 * 2.5 = 0.15625; 7 fills unused channels.
    const Case cases[] = {
        {"vec4(normalize(a.xyz), 7.0)", {0, 0, 0, 0}, {0, 0, 1, 7}},
        {"vec4(normalize(a.xy), 7.0, 7.0)", {0, 0, 0, 0}, {0, 0, 7, 7}},
        {"normalize(a)", {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"vec4(normalize(a.xyz), 7.0)", {0, 3, 4, 0}, {0, 0.6f, 0.8f, 7}},
        {"vec4(smoothstep(a.x, a.x, a.y), smoothstep(a.x, a.x, a.z), smoothstep(a.x, a.x, a.w), 7.0)",
         {0.5f, 0.4f, 0.5f, 0.6f},
         {0, 1, 1, 7}},
        {"vec4(smoothstep(a.x, a.x, a.yzw), 7.0)", {0.5f, 0.4f, 0.5f, 0.6f}, {0, 1, 1, 7}},
        {"vec4(smoothstep(0.0, 2.0, a.x), 7.0, 7.0, 7.0)", {0.5f, 0, 0, 0}, {0.15625f, 7, 7, 7}},
        {"vec4(pow(a.x, 2.0), pow(a.y, 0.5), pow(a.z, 3.0), 7.0)", {-2.0f, -9.0f, 2.0f, 0}, {0, 0, 8, 7}},
        {"vec4(pow(a.xy, vec2(2.0)), 7.0, 7.0)", {-3.0f, 3.0f, 0, 0}, {0, 9, 7, 7}},
        {"vec4(sqrt(a.x), sqrt(a.y), 7.0, 7.0)", {-1.0f, 4.0f, 0, 0}, {0, 2, 7, 7}},
        {"vec4(log(a.x), log2(a.y), log(a.z), 7.0)", {0.0f, -1.0f, 1.0f, 0}, {log1e30, std::log2(1e-30f), 0, 7}},
        {"vec4(atan(a.x, a.y), atan(a.z, a.w), atan(a.z), 7.0)", {0, 0, 1, 1}, {0, 0.785398163f, 0.785398163f, 7}},
    };
    for (const Case& c : cases) {
        const Pixels result = evaluateRow(c.expression, {c.argument});
        ASSERT_EQ(result.size(), 1u) << c.expression;
        for (size_t i = 0; i < 4; ++i)
            EXPECT_TRUE(std::isfinite(result[0][i])) << c.expression;
        // log(1e-30) is about -69: relative slack of the transcendental.
        expectNear(result[0], c.expected, 1e-4f * std::fmax(1.0f, std::fabs(c.expected[0])),
                   std::string(c.expression) + " of " + describe(c.argument));
    }
}

TEST(ShaderLibrary, EchoAtPicksItsPastFrame)
{
    std::vector<Sampler> echoes;
    // Echo i is a 1x1 texture whose red is 0.1 * (i + 1), so the red read back names the echo that
    // was picked.
    for (int i = 0; i < 4; ++i)
        echoes.push_back({"echoTex" + std::to_string(i), makeUniformTexture(1, 1, {0.1f * (i + 1), 0, 0, 1})});
    const int indices[] = {0, 1, 2, 3, 7, -1};
    // Indices 7 and -1 lie outside 0..3 and are expected to read echo 3, as index 3 does.
    const float expected[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.4f, 0.4f};
    Pixels inputs;
    for (int i : indices)
        inputs.push_back({static_cast<float>(i), 0, 0, 0});
    const Pixels result = evaluateRow("echoAt(int(a.x), p)", inputs, {}, echoes);
    // Deleted before the ASSERT, so a failed size check does not leave the textures allocated.
    for (const Sampler& s : echoes)
        glDeleteTextures(1, &s.texture);
    ASSERT_EQ(result.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i)
        EXPECT_NEAR(result[i][0], expected[i], 1e-6f) << "echoAt(" << indices[i] << ", p)";
}

TEST(ShaderLibrary, CellReadsTheUnfilteredTexelUnderP)
{
    // Four texels holding their own index; p = 1 must give the last one.
    const Pixels cells = {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}};
    // The expected texel is floor(4x) clamped to 0..3: 0.24 gives 0.96 and texel 0, 0.25 gives 1,
    // 1.0 gives 4 clamped to 3, and -0.5 gives 0.
    const float positions[] = {0.0f, 0.24f, 0.25f, 0.6f, 0.99f, 1.0f, 1.5f, -0.5f};
    const float expected[] = {0, 0, 1, 2, 3, 3, 3, 0};
    Pixels inputs;
    for (float x : positions)
        inputs.push_back({x, 0, 0, 0});
    for (const char* sampler : {"stateTex", "preTex"}) {
        const GLuint texture = makeTexture(4, 1, cells);
        // The pointer is compared as a std::string, so each sampler name picks its matching
        // function.
        const std::string function = sampler == std::string("stateTex") ? "stateCell" : "preCell";
        const Pixels result = evaluateRow(function + "(vec2(a.x, 0.5))", inputs, {}, {{sampler, texture}});
        glDeleteTextures(1, &texture);
        ASSERT_EQ(result.size(), inputs.size()) << function;
        for (size_t i = 0; i < inputs.size(); ++i)
            EXPECT_EQ(result[i][0], expected[i]) << function << " at " << positions[i];
    }
}

TEST(ShaderLibrary, Vol3DKeepsAFlatFullFrameFieldUnchanged)
{
    // An 8 x 8 field holding one value everywhere, with fieldTexel 0.125 as its one-texel step.
    const GLuint field = makeUniformTexture(8, 8, {1, 1, 1, 0.5f});
    const Pixels inputs = {{0.2f, 0.5f, 0.9f, 0.5f}, {0.2f, 0.5f, 0.9f, 1.0f}, {0.0f, 0.0f, 0.0f, 2.0f}};
    const Pixels result = evaluateRow("vec4(vol3D(a.rgb, p, a.a), 1.0)", inputs, {{"fieldTexel", {0.125f, 0.125f}}},
                                      {{"maskField", field}});
    glDeleteTextures(1, &field);
    ASSERT_EQ(result.size(), inputs.size());
    // Amounts 0.5, 1 and 2 must all leave the colour unchanged over the flat field.
    for (size_t i = 0; i < inputs.size(); ++i)
        expectNear(result[i], {inputs[i][0], inputs[i][1], inputs[i][2], 1.0f}, 1e-5f, "vol3D amt " +
                   std::to_string(inputs[i][3]));
}

TEST(ShaderLibrary, VariantMainsClampWhatTheyWrite)
{
    // fxPre and fxState return the pixel's input texel unchanged.
    const std::string effect = "#ifdef FX_PRE\nvec4 fxPre(vec2 uv) { return texture(inputTexture, uv); }\n#endif\n"
                               "#ifdef FX_STATE\nvec4 fxState(vec2 uv) { return texture(inputTexture, uv); }\n#endif\n"
                               "void main() { fragColor = vec4(0.0); }\n";
    // Values beyond 65000 in both signs, plus negative ones: the pre variant clamps only to 65000,
    // while the state variant also floors at zero.
    const Pixel value = {70000.0f, -70000.0f, 5.0f, -0.5f};
    struct Case {
        std::string source;
        Pixel expected;
    };
    const Case cases[] = {
        {completeSource(kLibraryParams, fx::composePreSource(effect)), {65000.0f, -65000.0f, 5.0f, -0.5f}},
        {completeSource(kLibraryParams, fx::composeStateSource(effect)), {65000.0f, 0.0f, 5.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        Probe probe;
        probe.fragmentSource = c.source;
        probe.input = {value};
        const Pixels result = run(probe);
        ASSERT_EQ(result.size(), 1u);
        // Exact equality, since each expected value is either a clamp bound or the input passed
        // through.
        EXPECT_EQ(result[0], c.expected);
    }
}

TEST(SlimeShader, TransparentInputUnderPersonScopeGivesTransparentBlack)
{
    // One all-zero texture serves all three field samplers, bound on three units.
    const GLuint emptyField = makeUniformTexture(8, 8, {0, 0, 0, 0});
    Probe probe;
    probe.fragmentSource = gooSource();
    probe.width = 32;
    probe.height = 18;
    probe.uniforms = {{"Scope", {1}}, {"Thickness", {1}}, {"Drips", {1}}, {"Drip_Length", {1}}, {"Flow", {0.6f}},
                      {"Gloss", {0.7f}}, {"Volume_3D", {1}}, {"fieldTexel", {0.125f, 0.125f}}};
    probe.samplers = {{"maskField", emptyField}, {"physField", emptyField}, {"revealField", emptyField}};
    const Pixels result = run(probe);
    glDeleteTextures(1, &emptyField);
    // The input defaults to transparent black, so every pixel of the 32 x 18 frame must be exactly
    // zero.
    ASSERT_EQ(result.size(), 32u * 18u);
    for (const Pixel& p : result)
        ASSERT_EQ(p, (Pixel{0, 0, 0, 0}));
}

TEST(SlimeShader, DimmedBodyStaysOpaqueUnderTheSlime)
{
    // An opaque grey person over the whole frame whose wide blur ramps from 0
    // at the left to 1 at the right: the slime band runs down the middle.
    const int width = 48, height = 27;
    Pixels ramp;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ramp.push_back({1.0f, 1.0f, x / 7.0f, 0.5f});
    const GLuint field = makeTexture(8, 8, ramp);
    const GLuint still = makeUniformTexture(1, 1, {0, 0, 0, 0});
    Probe probe;
    probe.fragmentSource = gooSource();
    probe.width = width;
    probe.height = height;
    probe.input = Pixels(static_cast<size_t>(width * height), Pixel{0.5f, 0.5f, 0.5f, 1.0f});
    probe.uniforms = {{"Scope", {1}},   {"Mask_Source", {0}}, {"Thickness", {0.5f}}, {"Drips", {0.55f}},
                      {"Drip_Length", {0.6f}}, {"Flow", {0.6f}}, {"Gloss", {0.7f}},   {"Iridescence", {0.3f}},
                      {"Body_Dim", {1}}, {"Palette", {2.6f}},   {"Inertia", {1}},     {"fieldTexel", {0.125f, 0.125f}}};
    probe.samplers = {{"maskField", field}, {"physField", still}, {"revealField", still}};
    const Pixels result = run(probe);
    glDeleteTextures(1, &field);
    glDeleteTextures(1, &still);
    ASSERT_EQ(result.size(), static_cast<size_t>(width * height));
    size_t slime = 0;
    for (const Pixel& p : result) {
        // Every pixel must stay opaque and premultiplied, with each colour at most its alpha.
        ASSERT_EQ(p[3], 1.0f) << "the person stays opaque";
        for (size_t c = 0; c < 3; ++c)
            ASSERT_LE(p[c], p[3]);
        if (p[0] + p[1] + p[2] > 0.0f)
            ++slime;
    }
    // Black where only the dimmed person shows, slime colour along the band.
    EXPECT_GT(slime, result.size() / 20);
    EXPECT_LT(slime, result.size());
}
