// VeskGoo against the test module that is VeskGoo with the earlier slime
// shader (VeskGooReference): both fed the same walking-performer frames at
// the same host times, with their shader clocks on the host time, must draw
// the same RGBA32F pictures, for settings that reach every part of the
// shader (drips, the 3D look, the whole frame as slime).

#include "FrameworkTestSupport.h"
#include "GLFixture.h"
#include "ModuleTestSupport.h"
#include "PassReference.h"
#include "testinput/TestInput.h"
#include "programs/kit/InputTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kW = 192;
constexpr int kH = 108;
constexpr double kFps = 24.0;
constexpr double kStart = 2.0; // mid-stride
constexpr int kFrames = 3;

// Private copies loaded with the shader clock on the host time; kept for the run.
const hostkit::Module& demoClock(const char* path)
{
    setenv("FX_DEMO_CLOCK", "1", 1);
    auto* module = new vesktest::FreshModule(path);
    return **module;
}

struct Setting {
    const char* name;
    const char* label; // option label, or null for a value
    float value;
};

TEST(SlimeReference, EverySettingDrawsWhatTheEarlierShaderDrew)
{
    static const hostkit::Module& goo = demoClock(VESK_GOO_MODULE_PATH);
    static const hostkit::Module& reference = demoClock(VESK_GOO_REFERENCE_MODULE_PATH);
    ASSERT_TRUE(goo.loaded());
    ASSERT_TRUE(reference.loaded());

    const std::vector<std::vector<Setting>> cases = {
        {},
        {{"Drips", nullptr, 1.0f}, {"Drip_Length", nullptr, 1.0f}, {"Thickness", nullptr, 1.0f}},
        {{"Volume_3D", nullptr, 0.8f}, {"Palette", "Pink Chrome", 0.0f}, {"Iridescence", nullptr, 1.0f}},
        {{"Scope", "Full Frame", 0.0f}, {"Drips", nullptr, 0.0f}},
    };
    const testinput::PerformerClip clip;
    float largest = 0.0f;
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(testing::Message() << "settings " << c);
        std::string error;
        fwtest::Driver current(goo), earlier(reference);
        ASSERT_TRUE(current.start(kW, kH, error)) << error;
        ASSERT_TRUE(earlier.start(kW, kH, error)) << error;
        for (fwtest::Driver* driver : {&current, &earlier})
            for (const Setting& s : cases[c])
                ASSERT_TRUE(s.label ? driver->setOption(s.name, s.label) : driver->set(s.name, s.value)) << s.name;
        int slimeTouched = 0;
        for (int f = 0; f < kFrames; ++f) {
            const double seconds = kStart + f / kFps;
            hostkit::RGBAImage picture(kW, kH);
            picture.pixels = clip.frame(kW, kH, seconds);
            hostkit::InputTexture input;
            ASSERT_TRUE(input.upload(picture, error)) << error;
            for (fwtest::Driver* driver : {&current, &earlier}) {
                EXPECT_TRUE(driver->frame({input.descriptor()}, seconds).succeeded());
                EXPECT_EQ(driver->stateChanges(), "");
                EXPECT_EQ(driver->glErrors(), "");
            }
            input.release();
            const fwtest::FloatImage expected = earlier.read();
            const fwtest::FloatImage actual = current.read();
            const vesktest::Difference d = vesktest::compareFloats(expected.values, actual.values, kW, kH);
            EXPECT_EQ(d.differing, 0) << "frame " << f << ": largest difference " << d.largest << " at (" << d.x
                                      << ", " << d.y << ") component " << d.component;
            largest = std::max(largest, d.largest);
            // Slime must show where the input is empty, or this proves little.
            for (int i = 0; i < kW * kH; ++i)
                slimeTouched += picture.pixels[static_cast<size_t>(i) * 4 + 3] == 0 &&
                                expected.values[static_cast<size_t>(i) * 4 + 3] > 0.5f;
        }
        EXPECT_GT(slimeTouched, kW * kH / 100);
        current.stop();
        earlier.stop();
    }
    EXPECT_TRUE(vesktest::glOk());
    std::printf("largest difference from the earlier shader: %g\n", static_cast<double>(largest));
}

} // namespace
