// The quick-start effect in a GL context: small effects whose fragment code
// writes uniforms into the output pixel, drawn into a float framebuffer so
// the uploaded values come back unrounded.

#include "GLFixture.h"

#include "gltoolkit/RenderTarget.h"
#include "gltoolkit/ScopedBindings.h"
#include "gltoolkit/ShaderProgram.h"
#include "quickstart/Effect.h"

#include "gltoolkit/GL.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using ffglex::glInteger;

using ffgl::FF_FAIL;
using ffgl::FF_SUCCESS;
using ffgl::FFUInt32;
using Pixel = std::array<float, 4>;

constexpr int kOutputSize = 2;

class ProbeEffect : public ffglqs::Effect {
public:
    explicit ProbeEffect(const char* code) { SetFragmentCode(code); }
    FFUInt32 OnGLStart() override { return glStartResult; }

    FFUInt32 glStartResult = FF_SUCCESS;
};

// The host's side of a frame: a float output target and a small input
// texture of one colour.
class QuickStartTest : public testing::Test {
protected:
    static constexpr float kInputColour[4] = {0.2f, 0.4f, 0.6f, 0.8f};

    void SetUp() override
    {
        ASSERT_TRUE(output.Create(kOutputSize, kOutputSize, GL_RGBA32F));
        const std::array<unsigned char, 4> texel = {51, 102, 153, 204}; // kInputColour in bytes
        std::array<unsigned char, 16 * 4> texels{};
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = texel[i % 4];
        glGenTextures(1, &inputTexture);
        ffglex::Scoped2DTextureBinding binding(inputTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        binding.EndScope();
        input = {4, 4, 4, 4, inputTexture};
        ASSERT_TRUE(vesktest::glOk());
    }

    void TearDown() override
    {
        output.Release();
        glDeleteTextures(1, &inputTexture);
        EXPECT_TRUE(vesktest::glOk());
    }

    static FFUInt32 start(ProbeEffect& effect)
    {
        const ffgl::ViewportRecord viewport = {0, 0, kOutputSize, kOutputSize};
        return effect.GLStart(&viewport);
    }

    // One frame as a host sends it: the output bound, then process frame.
    FFUInt32 frame(ffglqs::Plugin& effect, ffgl::ProcessFrameRecord record)
    {
        record.HostFBO = output.GetFramebufferId();
        ffglex::ScopedFramebufferBinding binding(output.GetFramebufferId());
        ffglex::ScopedViewport viewport;
        output.ApplyViewport();
        return effect.ProcessFrame(&record);
    }

    FFUInt32 frame(ffglqs::Plugin& effect, ffgl::TextureDescriptor descriptor)
    {
        ffgl::TextureDescriptor* inputs[] = {&descriptor};
        return frame(effect, ffgl::ProcessFrameRecord{1, inputs, 0});
    }

    Pixel pixel(int x, int y) const
    {
        Pixel value{};
        ffglex::ScopedFramebufferBinding binding(output.GetFramebufferId());
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, value.data());
        return value;
    }

    void fillOutput(const Pixel& colour) const
    {
        ffglex::ScopedFramebufferBinding binding(output.GetFramebufferId());
        glClearBufferfv(GL_COLOR, 0, colour.data());
    }

    ffglex::RenderTarget output;
    GLuint inputTexture = 0;
    ffgl::TextureDescriptor input{};
};

TEST_F(QuickStartTest, MaxUVIsTheUsedPartOfTheHostTexture)
{
    ProbeEffect effect("uniform vec2 maxUV;\n"
                       "void main() { fragColor = vec4(maxUV, i_uv); }\n");
    ASSERT_EQ(start(effect), FF_SUCCESS);
    // Only the ratios matter; the real texture behind the numbers is small.
    const ffgl::TextureDescriptor hd = {1280, 720, 2048, 1024, inputTexture};
    ASSERT_EQ(frame(effect, hd), FF_SUCCESS);
    ASSERT_TRUE(vesktest::glOk());

    const Pixel lowerLeft = pixel(0, 0);
    EXPECT_EQ(lowerLeft[0], 0.625f);
    EXPECT_EQ(lowerLeft[1], 0.703125f);
    // The lower-left pixel centre is a quarter of the way across; the slack
    // is the rasteriser's interpolation rounding.
    EXPECT_NEAR(lowerLeft[2], 0.25f * 0.625f, 1e-5f);
    EXPECT_NEAR(lowerLeft[3], 0.25f * 0.703125f, 1e-5f);
    const Pixel upperRight = pixel(1, 1);
    EXPECT_NEAR(upperRight[2], 0.75f * 0.625f, 1e-5f);
    EXPECT_NEAR(upperRight[3], 0.75f * 0.703125f, 1e-5f);
    effect.GLStop();
}

TEST_F(QuickStartTest, RenderDrawsTheInputAndPutsBackTheHostsProgramActiveUnitAndTextures)
{
    ProbeEffect effect("void main() { fragColor = texture(inputTexture, i_uv); }\n");
    ASSERT_EQ(start(effect), FF_SUCCESS);
    // The host's own program in use, its own textures on units 0 and 3, and
    // unit 3 active: after the frame the host must find exactly these, not
    // program 0 and empty units.
    ffglex::ShaderProgram hostProgram;
    ASSERT_TRUE(hostProgram.Compile("#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n",
                                    "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n"));
    GLuint hostTextures[2] = {};
    glGenTextures(2, hostTextures);
    glUseProgram(hostProgram.GetProgramId());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, hostTextures[0]);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, hostTextures[1]);
    ASSERT_TRUE(vesktest::glOk());

    const char* const paths[] = {"ProcessFrame", "OnRender"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        fillOutput({0, 0, 0, 0});
        FFUInt32 result = FF_FAIL;
        if (path == paths[0]) {
            result = frame(effect, input);
        } else {
            ffgl::TextureDescriptor* inputs[] = {&input};
            const ffgl::ProcessFrameRecord record = {1, inputs, output.GetFramebufferId()};
            ffglex::ScopedFramebufferBinding binding(output.GetFramebufferId());
            ffglex::ScopedViewport viewport;
            output.ApplyViewport();
            result = effect.OnRender(&record);
        }
        ASSERT_EQ(result, FF_SUCCESS);
        ASSERT_TRUE(vesktest::glOk());
        EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), static_cast<GLint>(hostProgram.GetProgramId()));
        EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
        EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(hostTextures[1]));
        glActiveTexture(GL_TEXTURE0);
        EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(hostTextures[0]));
        glActiveTexture(GL_TEXTURE3);
        const Pixel drawn = pixel(1, 0);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(drawn[c], kInputColour[c], 1e-6f) << "channel " << c; // bytes n/255 exactly
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glDeleteTextures(2, hostTextures);
    hostProgram.Release();
    effect.GLStop();
}

TEST_F(QuickStartTest, FrameWithoutAnInputFailsAndDrawsNothing)
{
    ProbeEffect effect("void main() { fragColor = vec4(1.0); }\n");
    ASSERT_EQ(start(effect), FF_SUCCESS);
    ffgl::TextureDescriptor* nullInput[] = {nullptr};
    struct Case {
        const char* what;
        ffgl::ProcessFrameRecord record;
    };
    const Case cases[] = {
        {"no inputs", {0, nullptr, 0}},
        {"no input array", {1, nullptr, 0}},
        {"null first input", {1, nullInput, 0}},
    };
    const Pixel untouched = {0.5f, 0.25f, 0.125f, 1.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fillOutput(untouched);
        EXPECT_EQ(frame(effect, c.record), FF_FAIL);
        ASSERT_TRUE(vesktest::glOk());
        EXPECT_EQ(pixel(0, 0), untouched);
        EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), 0);
    }
    effect.GLStop();
}

TEST_F(QuickStartTest, TriggerReadsOneDuringItsFrameAndZeroAfter)
{
    ProbeEffect effect("void main() { fragColor = vec4(Fire ? 1.0 : 0.0, 0.0, 0.0, 1.0); }\n");
    effect.RegisterParam(ffglqs::ParamTrigger::Create("Fire"));
    ASSERT_EQ(start(effect), FF_SUCCESS);

    ASSERT_EQ(effect.SetFloat(0, 1.0f), FF_SUCCESS);
    ASSERT_EQ(frame(effect, input), FF_SUCCESS);
    EXPECT_EQ(pixel(0, 0)[0], 1.0f);
    EXPECT_EQ(effect.GetFloat(0), 0.0f);

    ASSERT_EQ(frame(effect, input), FF_SUCCESS);
    EXPECT_EQ(pixel(0, 0)[0], 0.0f);
    EXPECT_TRUE(vesktest::glOk());
    effect.GLStop();
}

TEST_F(QuickStartTest, HueGroupUploadsItsRGBColourAndAlpha)
{
    ProbeEffect effect("void main() { fragColor = Tint; }\n");
    effect.RegisterHueColor("Tint");
    ASSERT_EQ(start(effect), FF_SUCCESS);
    struct Case {
        float h, s, v, a;
        Pixel expected;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f, 1.0f, {1, 0, 0, 1}}, // a full turn is red again
        {1.0f / 3.0f, 1.0f, 1.0f, 0.5f, {0, 1, 0, 0.5f}},
        {0.7f, 0.0f, 0.5f, 1.0f, {0.5f, 0.5f, 0.5f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hsv " << c.h << " " << c.s << " " << c.v);
        effect.SetFloat(0, c.h);
        effect.SetFloat(1, c.s);
        effect.SetFloat(2, c.v);
        effect.SetFloat(3, c.a);
        ASSERT_EQ(frame(effect, input), FF_SUCCESS);
        ASSERT_TRUE(vesktest::glOk());
        const Pixel uploaded = pixel(0, 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(uploaded[i], c.expected[i], 1e-6f) << "channel " << i; // a third is not exact in floats
    }
    effect.GLStop();
}

TEST_F(QuickStartTest, GLStartFailsOnlyWhenOnGLStartReportsFailure)
{
    struct Case {
        FFUInt32 hookResult;
        FFUInt32 expected;
    };
    const Case cases[] = {{FF_SUCCESS, FF_SUCCESS}, {1, FF_SUCCESS}, {FF_FAIL, FF_FAIL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hookResult);
        ProbeEffect effect("void main() { fragColor = vec4(0.0); }\n");
        effect.glStartResult = c.hookResult;
        EXPECT_EQ(start(effect), c.expected);
        const bool started = c.expected == FF_SUCCESS;
        EXPECT_EQ(effect.GetMainProgram().IsReady(), started);
        // The viewport is taken over only by a start that succeeded.
        EXPECT_EQ(effect.GetViewport().width, started ? FFUInt32{kOutputSize} : 0u);
        EXPECT_TRUE(vesktest::glOk());
        effect.GLStop();
    }
}

// Runs in a fresh process (see below): sets FX_DEMO_CLOCK before any clock is
// read, drives frames at chosen host times and exits with 0 only when every
// uploaded time and step matched.
void runDemoClockFrames()
{
    setenv("FX_DEMO_CLOCK", "", 1); // an empty value counts as set
    int failures = 0;
    {
        ffglex::RenderTarget output, source;
        if (!output.Create(1, 1, GL_RGBA32F) || !source.Create(1, 1, GL_RGBA8)) {
            std::fprintf(stderr, "no output target\n");
            std::exit(2);
        }
        ProbeEffect effect("void main() { fragColor = vec4(time, deltaTime, float(frame), 0.0); }\n");
        const ffgl::ViewportRecord viewport = {0, 0, 1, 1};
        if (effect.GLStart(&viewport) != FF_SUCCESS) {
            std::fprintf(stderr, "GLStart failed\n");
            std::exit(2);
        }
        ffgl::TextureDescriptor input = source.GetTextureDescriptor();
        struct Step {
            double hostTime;
            float time;
            float deltaTime;
        };
        // The first step from 0 is clamped to 0.25, a step back gives 0; the
        // last step runs after the variable is gone: it was read once.
        const Step steps[] = {
            {10.0, 10.0f, 0.25f}, {10.1, 10.1f, 0.1f}, {9.0, 9.0f, 0.0f}, {20.0, 20.0f, 0.25f}, {4097.5, 1.5f, 0.0f},
        };
        int frameNumber = 0;
        for (const Step& step : steps) {
            if (step.hostTime > 4096.0)
                unsetenv("FX_DEMO_CLOCK");
            effect.SetHostTime(step.hostTime);
            ffgl::TextureDescriptor* inputs[] = {&input};
            const ffgl::ProcessFrameRecord record = {1, inputs, 0};
            FFUInt32 result = FF_FAIL;
            Pixel uploaded{};
            {
                ffglex::ScopedFramebufferBinding binding(output.GetFramebufferId());
                ffglex::ScopedViewport keep;
                output.ApplyViewport();
                result = effect.ProcessFrame(&record);
                glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, uploaded.data());
            }
            ++frameNumber;
            // The step is a difference of two f32 times: a few ulps of 10.
            const bool ok = result == FF_SUCCESS && uploaded[0] == step.time &&
                            std::fabs(uploaded[1] - step.deltaTime) < 1e-5f &&
                            uploaded[2] == static_cast<float>(frameNumber) && glGetError() == GL_NO_ERROR;
            if (!ok) {
                ++failures;
                std::fprintf(stderr, "host time %g: time %g delta %g frame %g, expected %g %g %d\n", step.hostTime,
                             uploaded[0], uploaded[1], uploaded[2], static_cast<double>(step.time),
                             static_cast<double>(step.deltaTime), frameNumber);
            }
        }
        effect.GLStop();
        output.Release();
        source.Release();
    }
    if (failures == 0)
        std::fprintf(stderr, "demo clock ok\n");
    std::exit(failures == 0 ? 0 : 1);
}

// The clock source is read once per process, so the check runs in a child
// that re-executes the test binary for this test alone: whatever ran before
// in this process cannot have fixed the clock source already.
TEST(QuickStartClockDeathTest, DemoClockFollowsTheHostTime)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runDemoClockFrames(), testing::ExitedWithCode(0), "demo clock ok");
}

} // namespace
