// The framework's frame as a host sees it through plugMain: GL state left as
// found, render scale and blit, frames without input, and the frame step and
// bar clock (read back from the probe module's clock output).

#include "FrameworkTestSupport.h"
#include "GLFixture.h"
#include "ModuleTestSupport.h"
#include "programs/kit/InputTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace ffgl;
using fwtest::Driver;
using fwtest::Pixel;

enum ProbeView { kMaskField = 0, kClocks = 4, kChecker = 6 };

struct Setting {
    const char* name;
    const char* label; // option label, or null for a range value
    float value;
};

struct StateCase {
    const char* title;
    bool probe; // the probe module into a float output, else VeskGoo into RGBA8
    std::vector<Setting> settings;
};

// Each case reaches a different set of passes: the plain frame, the scaled
// target and blit, the reveal trail, the unstabilised full-frame path.
const std::vector<StateCase> kStateCases = {
    {"goo defaults", false, {}},
    {"goo at 50% with blit", false, {{"Render_Scale", "50%", 0}}},
    {"goo with motion reveal", false, {{"Motion_Mode", "Motion", 0}}},
    {"goo full frame luma key", false, {{"Scope", "Full Frame", 0}, {"Mask_Source", "Luma Key", 0}}},
    {"probe field", true, {{"Probe", nullptr, kMaskField}}},
    {"probe clocks at 75%", true, {{"Probe", nullptr, kClocks}, {"Render_Scale", "75%", 0}}},
};

TEST(FramePipeline, EveryFrameLeavesTheHostStateAsFoundWithoutGLErrors)
{
    std::string error;
    hostkit::InputTexture input;
    ASSERT_TRUE(input.upload(fwtest::discPicture(96, 54, 40.0f, 27.0f, 15.0f, {0.8f, 0.5f, 0.3f}), error)) << error;

    for (const StateCase& c : kStateCases) {
        SCOPED_TRACE(c.title);
        const hostkit::Module& module = c.probe ? fwtest::probeModule() : vesktest::veskGoo();
        ASSERT_TRUE(module.loaded());
        Driver host(module, c.probe ? Driver::Format::RGBA32F : Driver::Format::RGBA8);
        ASSERT_TRUE(host.start(96, 54, error)) << error;
        for (const Setting& s : c.settings) {
            EXPECT_TRUE(s.label ? host.setOption(s.name, s.label) : host.set(s.name, s.value)) << s.name;
        }
        // Four frames: the warm-up frames and the first blending ones.
        for (int f = 0; f < 4; ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            EXPECT_TRUE(host.frame({input.descriptor()}, 0.5 + f / 30.0).succeeded());
            EXPECT_EQ(host.stateChanges(), "");
            EXPECT_EQ(host.glErrors(), "");
        }
        host.stop();
    }
    input.release();
    EXPECT_TRUE(vesktest::glOk());
}

TEST(FramePipeline, FrameWithoutUsableInputFailsAndLeavesTheOutputUntouched)
{
    std::string error;
    hostkit::InputTexture input;
    ASSERT_TRUE(input.upload(fwtest::flatPicture(32, 32, {1, 1, 1, 1}), error)) << error;
    const TextureDescriptor good = input.descriptor();

    TextureDescriptor noHandle = good;
    noHandle.Handle = 0;
    TextureDescriptor noSize = good;
    noSize.Width = noSize.Height = noSize.HardwareWidth = noSize.HardwareHeight = 0;
    TextureDescriptor* nullDescriptor = nullptr;
    TextureDescriptor* noHandleList = &noHandle;
    TextureDescriptor* noSizeList = &noSize;
    TextureDescriptor goodCopy = good;
    TextureDescriptor* goodList = &goodCopy;

    struct Case {
        const char* title;
        ProcessFrameRecord record;
    };
    const std::vector<Case> cases = {
        {"count 0", {0, &goodList, 0}},
        {"null array", {1, nullptr, 0}},
        {"null descriptor", {1, &nullDescriptor, 0}},
        {"zero handle", {1, &noHandleList, 0}},
        {"zero sizes", {1, &noSizeList, 0}},
    };

    const Pixel fill = {0.25f, 0.5f, 0.75f, 1.0f};
    for (const char* module : {"goo", "probe"}) {
        Driver host(module[0] == 'g' ? vesktest::veskGoo() : fwtest::probeModule());
        ASSERT_TRUE(host.start(32, 32, error)) << error;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(module) + ": " + c.title);
            host.clear(fill);
            EXPECT_EQ(host.frameRecord(c.record).raw, 0xFFFFFFFFull);
            EXPECT_EQ(host.stateChanges(), "");
            EXPECT_EQ(host.glErrors(), "");
            const fwtest::FloatImage out = host.read();
            int touched = 0;
            for (int y = 0; y < out.height; ++y)
                for (int x = 0; x < out.width; ++x)
                    touched += out.at(x, y) != fill ? 1 : 0;
            EXPECT_EQ(touched, 0);
        }
        // The same instance still renders a proper frame afterwards.
        EXPECT_TRUE(host.frame({good}, 0.0).succeeded());
        host.stop();
    }
    input.release();
    EXPECT_TRUE(vesktest::glOk());
}

// 1920 x 1080 is the size the render-scale rule is written for; the probe
// draws a trivial shader, so the large output costs little. Its checker view
// draws a one-pixel checker of the pixels it draws into, with the pixel
// position over `resolution` in green and blue. Drawn at full size the output
// is that checker. Drawn into a half-size target and stretched by the blit,
// every output pixel mixes four target pixels bilinearly: 5/8 where its
// nearest target pixel is white, 3/8 where black. The position runs 0..1
// over the output only when `resolution` was the size drawn into.
TEST(FramePipeline, RenderScaleAutoDrawsAtFullSizeAndHalfScaleDrawsHalfSizeAndBlitsOverEveryPixel)
{
    constexpr int kW = 1920, kH = 1080;
    std::string error;
    hostkit::InputTexture input;
    ASSERT_TRUE(input.upload(fwtest::flatPicture(64, 36, {0.5f, 0.5f, 0.5f, 1.0f}), error)) << error;

    Driver host(fwtest::probeModule());
    ASSERT_TRUE(host.start(kW, kH, error)) << error;

    ASSERT_TRUE(host.set("Probe", kClocks));
    ASSERT_TRUE(host.setOption("Render_Scale", "Auto"));
    ASSERT_TRUE(host.frame({input.descriptor()}, 0.0).succeeded());
    const Pixel clocks = host.readPixel(kW / 2, kH / 2);
    EXPECT_FLOAT_EQ(clocks[0], 1920.0f);
    EXPECT_FLOAT_EQ(clocks[1], 1080.0f);

    ASSERT_TRUE(host.set("Probe", kChecker));
    const Pixel sentinel = {0.3f, 0.6f, 0.9f, 0.5f};
    for (const char* scale : {"Auto", "50%"}) {
        SCOPED_TRACE(scale);
        const bool half = std::string(scale) == "50%";
        ASSERT_TRUE(host.setOption("Render_Scale", scale));
        host.clear(sentinel);
        ASSERT_TRUE(host.frame({input.descriptor()}, 0.1).succeeded());
        EXPECT_EQ(host.stateChanges(), "");
        EXPECT_EQ(host.glErrors(), "");
        const fwtest::FloatImage out = host.read();

        // The full-size draw writes the float output directly; the half-size
        // one passes an RGBA8 target: 1.5/255 covers its rounding and the
        // filter's weights.
        const float slack = half ? 1.5f / 255.0f : 1e-5f;
        int unwritten = 0, wrongChecker = 0, wrongPosition = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const Pixel p = out.at(x, y);
                if (std::fabs(p[3] - 1.0f) > slack)
                    ++unwritten;
                // The border rows and columns filter against the clamped edge.
                if (x == 0 || y == 0 || x == kW - 1 || y == kH - 1)
                    continue;
                const float expected = half ? ((x / 2 + y / 2) % 2 ? 0.625f : 0.375f) : static_cast<float>((x + y) % 2);
                if (std::fabs(p[0] - expected) > slack)
                    ++wrongChecker;
                if (std::fabs(p[1] - (x + 0.5f) / kW) > slack || std::fabs(p[2] - (y + 0.5f) / kH) > slack)
                    ++wrongPosition;
            }
        EXPECT_EQ(unwritten, 0) << "pixels the frame left as they were";
        EXPECT_EQ(wrongChecker, 0) << (half ? "not a half-size draw stretched bilinearly" : "not a full-size draw");
        EXPECT_EQ(wrongPosition, 0) << "resolution is not the size drawn into";
        if (HasFailure())
            fwtest::saveImage(std::string("pipeline_scale_") + (half ? "half" : "auto") + ".png", out);
    }
    host.stop();
    input.release();
    EXPECT_TRUE(vesktest::glOk());
}

class ProbeClocks : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(input.upload(fwtest::flatPicture(16, 16, {0, 0, 0, 0}), error)) << error;
        ASSERT_TRUE(host.start(16, 16, error)) << error;
        ASSERT_TRUE(host.set("Probe", kClocks));
    }
    void TearDown() override
    {
        host.stop();
        input.release();
        EXPECT_TRUE(vesktest::glOk());
    }

    // (resolution.x, resolution.y, beatClock, frameStep) of one frame.
    Pixel clocksAt(double seconds, float barPhase)
    {
        EXPECT_TRUE(host.frame({input.descriptor()}, seconds, barPhase).succeeded());
        EXPECT_EQ(host.stateChanges(), "");
        return host.readPixel(8, 8);
    }

    hostkit::InputTexture input;
    Driver host{fwtest::probeModule()};
};

TEST_F(ProbeClocks, FrameStepFollowsTheHostClockWithinItsLimits)
{
    struct Step {
        double seconds;
        float expected;
        const char* why;
    };
    const std::vector<Step> steps = {
        {1.0, 1.0f / 60.0f, "first frame: no earlier time"},
        {1.0, 1.0f / 60.0f, "time repeated"},
        {1.0 + 1.0 / 30.0, 1.0f / 30.0f, "an ordinary step"},
        {3.0 + 1.0 / 30.0, 1.0f / 15.0f, "2 s forward is capped"},
        {2.5, 1.0f / 60.0f, "time going back"},
        {2.501, 1.0f / 240.0f, "a tiny step is raised"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        // The step is stored as a 32-bit float: 1e-6 absorbs its rounding.
        EXPECT_NEAR(clocksAt(s.seconds, 0.0f)[3], s.expected, 1e-6f);
    }
}

TEST_F(ProbeClocks, BeatClockCountsABarOnlyWhenThePhaseWraps)
{
    // The clock is barCount + phase in 32-bit floats: 1e-5 covers rounding.
    constexpr float kSlack = 1e-5f;
    const float start = clocksAt(0.0, 0.90f)[2];
    const float bars = std::round(start - 0.90f);
    EXPECT_NEAR(start, bars + 0.90f, kSlack);
    EXPECT_NEAR(clocksAt(0.1, 0.97f)[2], bars + 0.97f, kSlack);
    EXPECT_NEAR(clocksAt(0.2, 0.02f)[2], bars + 1.02f, kSlack) << "0.97 -> 0.02 starts a bar";
    EXPECT_NEAR(clocksAt(0.3, 0.60f)[2], bars + 1.60f, kSlack);
    EXPECT_NEAR(clocksAt(0.4, 0.20f)[2], bars + 1.20f, kSlack) << "a jump back of 0.4 is not a new bar";
    EXPECT_NEAR(clocksAt(0.5, 0.95f)[2], bars + 1.95f, kSlack);
    EXPECT_NEAR(clocksAt(0.6, 0.10f)[2], bars + 2.10f, kSlack);
}

} // namespace
