// The stabiliser: the copy of the host's input that the later stages read
// (the frame source), which lets a large change through at once and damps a
// small one by "Edge_Smooth", read back through the probe module (frame
// source, and the field that follows it) driven through plugMain.

#include "FrameworkTestSupport.h"
#include "GLFixture.h"
#include "programs/kit/InputTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using fwtest::Driver;
using fwtest::Pixel;

// What the probe module shows.
constexpr float kField = 0.0f;
constexpr float kFrameSource = 5.0f;

class Stabiliser : public fwtest::ProbeTest {};

TEST_F(Stabiliser, AlphaJumpsAtOnceButAFlickerIsDamped)
{
    ASSERT_TRUE(host.set("Probe", kFrameSource));
    struct Case {
        const char* title;
        float from;
        float to;
        float low;
        float high;
    };
    // With "Edge_Smooth" 0.8 at 60 fps a small change moves by 0.28 of
    // itself per frame; 8-bit targets add 1/255 of slack either side.
    const std::vector<Case> cases = {
        {"jump 0 -> 1 passes", 0.0f, 1.0f, 0.996f, 1.0f},
        {"flicker 1 -> 0.95 is damped", 1.0f, 0.95f, 0.986f - 0.004f, 0.986f + 0.004f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        show(fwtest::flatPicture(kW, kH, {c.from, c.from, c.from, c.from}));
        run(4);
        show(fwtest::flatPicture(kW, kH, {c.to, c.to, c.to, c.to}));
        const fwtest::FloatImage out = run(1);
        const Pixel p = out.at(kW / 2, kH / 2);
        EXPECT_GE(p[3], c.low);
        EXPECT_LE(p[3], c.high);
    }
}

// "Edge_Smooth" sets how fast both temporal smoothings follow a small change:
// the stabilised copy's alpha and the field each move by amin = 1 - 0.9 * ES
// of the change per 1/60 s (changes this small never open the smoothing up).
// At 0 there is no stabilised copy at all: the frame source is the host's
// input and the field follows it at once. The right half of the changed
// picture fades to almost nothing and turns black: a stabilised copy keeps
// the colour it had there, the host's input does not.
TEST(EdgeSmooth, SetsHowFastTheStabilisedInputAndTheFieldFollowASmallChange)
{
    ASSERT_TRUE(fwtest::probeModule().loaded());
    // A wide, low output keeps the 480-wide field at 16 lines.
    constexpr int kWide = 480, kLow = 16;
    constexpr int kSteady = 255, kChanged = 245, kFaded = 3; // 8-bit levels
    hostkit::RGBAImage steady(kWide, kLow), changed(kWide, kLow);
    for (int y = 0; y < kLow; ++y)
        for (int x = 0; x < kWide; ++x) {
            std::uint8_t* before = steady.at(x, y);
            std::uint8_t* after = changed.at(x, y);
            before[0] = before[1] = before[2] = before[3] = kSteady;
            const bool right = x >= kWide / 2;
            after[0] = after[1] = after[2] = right ? 0 : kChanged;
            after[3] = right ? kFaded : kChanged;
        }
    struct Case {
        float edgeSmooth;
        int sourceLevel; // the frame source's alpha on the left after the change
        int fadedColour; // its colour level on the right
    };
    // ES 0.6: 255 - 0.46 * 10 = 250.4; ES 0.8: 255 - 0.28 * 10 = 252.2.
    for (const Case c : {Case{0.0f, kChanged, 0}, Case{0.6f, 250, kFaded}, Case{0.8f, 252, kFaded}}) {
        SCOPED_TRACE("Edge_Smooth " + std::to_string(c.edgeSmooth));
        const float amin = c.edgeSmooth > 0.001f ? 1.0f - 0.9f * c.edgeSmooth : 1.0f;
        std::string error;
        Driver field(fwtest::probeModule()), source(fwtest::probeModule());
        ASSERT_TRUE(field.start(kWide, kLow, error)) << error;
        ASSERT_TRUE(source.start(kWide, kLow, error)) << error;
        ASSERT_TRUE(field.set("Probe", kField) && source.set("Probe", kFrameSource));
        ASSERT_TRUE(field.set("Edge_Smooth", c.edgeSmooth) && source.set("Edge_Smooth", c.edgeSmooth));

        hostkit::InputTexture input;
        double clock = 1.0;
        for (int f = 0; f < 5; ++f) {
            input.release();
            ASSERT_TRUE(input.upload(f < 4 ? steady : changed, error)) << error;
            for (Driver* host : {&field, &source}) {
                EXPECT_TRUE(host->frame({input.descriptor()}, clock).succeeded());
                EXPECT_EQ(host->stateChanges(), "");
                EXPECT_EQ(host->glErrors(), "");
            }
            clock += 1.0 / 60.0;
        }
        const Pixel left = source.readPixel(kWide / 4, kLow / 2);
        EXPECT_EQ(std::lround(left[3] * 255.0f), c.sourceLevel) << "stabilised alpha";
        const Pixel faded = source.readPixel(3 * kWide / 4, kLow / 2);
        EXPECT_EQ(std::lround(faded[3] * 255.0f), kFaded) << "a change this large passes at once";
        EXPECT_EQ(std::lround(faded[0] * 255.0f), c.fadedColour) << "colour of the faded half";
        // The field follows the frame source's coverage by amin; 16-bit
        // float storage near 1 holds steps of 1/2048.
        const float expectedField = 1.0f - amin * (1.0f - c.sourceLevel / 255.0f);
        EXPECT_NEAR(field.readPixel(kWide / 4, kLow / 2)[0], expectedField, 6e-4f) << "field coverage";
        field.stop();
        source.stop();
        input.release();
    }
    EXPECT_TRUE(vesktest::glOk());
}

constexpr int kGhostWidth = 96;
constexpr int kGhostHeight = 16;

// A disc of alpha `alpha` in the middle of a 96 x 16 float input, premultiplied.
bool uploadDisc(hostkit::InputTexture& input, float alpha)
{
    std::vector<float> pixels(static_cast<size_t>(kGhostWidth) * kGhostHeight * 4, 0.0f);
    for (int y = 0; y < kGhostHeight; ++y)
        for (int x = 0; x < kGhostWidth; ++x) {
            const float dx = x + 0.5f - 48.0f, dy = y + 0.5f - kGhostHeight * 0.5f;
            if (dx * dx + dy * dy > 6.0f * 6.0f)
                continue;
            float* p = &pixels[(static_cast<size_t>(y) * kGhostWidth + x) * 4];
            p[0] = 0.9f * alpha;
            p[1] = 0.7f * alpha;
            p[2] = 0.2f * alpha;
            p[3] = alpha;
        }
    std::string error;
    const bool made = input.uploadFloat(kGhostWidth, kGhostHeight, pixels,
                                        hostkit::InputTexture::FloatFormat::RGBA32F, error);
    EXPECT_EQ(error, "");
    return made;
}

float largestAlpha(const fwtest::FloatImage& image)
{
    float most = 0.0f;
    for (size_t i = 3; i < image.values.size(); i += 4)
        most = std::max(most, image.values[i]);
    return most;
}

// A faint person who leaves (a host's cross-fade ending) leaves no ghost in
// the stabilised copy, at 60 and at 120 frames per second. In an 8-bit copy
// whose lag step rounds back it stays at 5/255 and 9/255.
TEST(StabiliserFade, FaintPersonWhoLeavesLeavesNoGhost)
{
    const hostkit::Module& probe = fwtest::probeModule();
    ASSERT_TRUE(probe.loaded());
    for (const double fps : {60.0, 120.0}) {
        SCOPED_TRACE(fps);
        Driver host(probe);
        std::string error;
        ASSERT_TRUE(host.start(kGhostWidth, kGhostHeight, error)) << error;
        ASSERT_TRUE(host.set("Probe", kFrameSource));
        ASSERT_TRUE(host.set("Edge_Smooth", 1.0f));
        hostkit::InputTexture input;
        double seconds = 1.0;
        // Below the jump that makes the copy follow at once: it follows with its lag.
        ASSERT_TRUE(uploadDisc(input, 0.08f));
        for (int f = 0; f < 4; ++f, seconds += 1.0 / fps)
            ASSERT_TRUE(host.frame({input.descriptor()}, seconds).succeeded());
        EXPECT_GT(largestAlpha(host.read()), 0.07f) << "the faint person is in the copy";
        ASSERT_TRUE(uploadDisc(input, 0.0f));
        for (int f = 0; f < 24; ++f, seconds += 1.0 / fps)
            ASSERT_TRUE(host.frame({input.descriptor()}, seconds).succeeded());
        EXPECT_EQ(largestAlpha(host.read()) * 255.0f, 0.0f) << "alpha level left, of 255";
        host.stop();
        input.release();
    }
}

} // namespace
