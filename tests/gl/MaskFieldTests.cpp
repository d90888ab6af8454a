// The mask field and the input stabilisation as the effect sees them, read
// back through the probe module (field rgba and frame source) from a float
// output, driven through plugMain with synthetic pictures.

#include "FrameworkTestSupport.h"
#include "GLFixture.h"
#include "programs/kit/InputTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using fwtest::Driver;
using fwtest::Pixel;

constexpr float kField = 0.0f;
constexpr float kFrameSource = 5.0f;
// A 160 x 90 output gives a 480 x 270 field: three field texels per pixel.
constexpr int kW = 160;
constexpr int kH = 90;

class MaskField : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(fwtest::probeModule().loaded());
        ASSERT_TRUE(host.start(kW, kH, error)) << error;
    }
    void TearDown() override
    {
        host.stop();
        input.release();
        EXPECT_TRUE(vesktest::glOk());
    }

    void show(const hostkit::RGBAImage& picture)
    {
        std::string error;
        ASSERT_TRUE(input.upload(picture, error)) << error;
    }

    // Renders `count` frames at 60 fps and returns the last output.
    fwtest::FloatImage run(int count)
    {
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(host.frame({input.descriptor()}, clock).succeeded());
            EXPECT_EQ(host.stateChanges(), "");
            EXPECT_EQ(host.glErrors(), "");
            clock += 1.0 / 60.0;
        }
        return host.read();
    }

    Driver host{fwtest::probeModule()};
    hostkit::InputTexture input;
    double clock = 0.0;
};

TEST_F(MaskField, DiscGivesCoverageInsideAndTwoBlursOfDifferentReach)
{
    constexpr float kCx = 80.0f, kCy = 45.0f, kR = 20.0f;
    show(fwtest::discPicture(kW, kH, kCx, kCy, kR, {0.9f, 0.9f, 0.9f}));
    ASSERT_TRUE(host.set("Probe", kField));
    const fwtest::FloatImage out = run(3);

    const auto at = [&](float dx) { return out.at(static_cast<int>(kCx + dx), static_cast<int>(kCy)); };
    // 16-bit float targets and bilinear taps: 0.01 of slack.
    constexpr float kSlack = 0.01f;
    const Pixel centre = at(0.0f);
    EXPECT_NEAR(centre[0], 1.0f, kSlack);
    EXPECT_NEAR(centre[1], 1.0f, kSlack);
    EXPECT_NEAR(centre[2], 1.0f, kSlack);
    EXPECT_NEAR(centre[3], 230.0f / 255.0f, kSlack) << "luma times alpha of the opaque 8-bit grey";
    const Pixel corner = out.at(2, 2);
    EXPECT_NEAR(corner[0], 0.0f, kSlack);
    EXPECT_NEAR(corner[1], 0.0f, kSlack);
    EXPECT_NEAR(corner[2], 0.0f, kSlack);

    // Four pixels (twelve field texels) outside the rim: beyond the small
    // kernel's reach of four texels, inside the large one's of 21.
    const Pixel outside = at(kR + 4.0f);
    EXPECT_NEAR(outside[0], 0.0f, kSlack);
    EXPECT_LT(outside[1], kSlack);
    EXPECT_GT(outside[2], 0.02f);
    // At the rim both blurs sit near one half, and the wide one is softer
    // inside: it still misses part of the disc a few pixels in.
    const Pixel inside = at(kR - 3.0f);
    EXPECT_NEAR(inside[1], 1.0f, kSlack);
    EXPECT_LT(inside[2], 0.95f);
    if (HasFailure())
        fwtest::saveImage("maskfield_disc.png", out);
}

TEST_F(MaskField, LumaKeyCoversByLumaAndNeverWhereTransparent)
{
    // Four bands: opaque grey of luma 0.2, 0.12, 0.05, then transparent.
    hostkit::RGBAImage picture(kW, kH);
    const float greys[3] = {0.2f, 0.12f, 0.05f};
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int band = x / 40;
            if (band > 2)
                continue;
            std::uint8_t* p = picture.at(x, y);
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(std::lround(greys[band] * 255.0f));
            p[3] = 255;
        }
    show(picture);
    ASSERT_TRUE(host.set("Probe", kField));
    ASSERT_TRUE(host.setOption("Mask_Source", "Luma Key"));
    ASSERT_TRUE(host.set("Luma_Key", 0.12f));
    const fwtest::FloatImage out = run(3);

    // 0.12 is 31/255 = 0.1216 in 8 bits, which moves the soft step's middle
    // value from 0.5 to about 0.53: hence 0.05 of slack there.
    const float expected[4] = {1.0f, 0.5f, 0.0f, 0.0f};
    const float slack[4] = {0.01f, 0.05f, 0.01f, 0.01f};
    for (int band = 0; band < 4; ++band) {
        SCOPED_TRACE("band " + std::to_string(band));
        EXPECT_NEAR(out.at(band * 40 + 20, kH / 2)[0], expected[band], slack[band]);
    }
    if (HasFailure())
        fwtest::saveImage("maskfield_luma.png", out);
}

TEST_F(MaskField, FullFrameScopeCoversEverything)
{
    show(fwtest::discPicture(kW, kH, 80.0f, 45.0f, 20.0f, {0.9f, 0.2f, 0.2f}));
    ASSERT_TRUE(host.set("Probe", kField));
    ASSERT_TRUE(host.setOption("Scope", "Full Frame"));
    for (const char* source : {"Alpha (VeskAlpha)", "Luma Key"}) {
        SCOPED_TRACE(source);
        ASSERT_TRUE(host.setOption("Mask_Source", source));
        const fwtest::FloatImage out = run(2);
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                for (int c = 0; c < 3; ++c)
                    wrong += std::fabs(out.at(x, y)[static_cast<size_t>(c)] - 1.0f) > 1e-3f ? 1 : 0; // 16-bit float
        EXPECT_EQ(wrong, 0);
        if (wrong)
            fwtest::saveImage("maskfield_full_frame.png", out);
    }
}

TEST_F(MaskField, StabilisedAlphaJumpsAtOnceButDampsAFlicker)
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

TEST_F(MaskField, TwoFramesAfterAResizeShowTheUnsmoothedField)
{
    ASSERT_TRUE(host.set("Probe", kField));
    const auto disc = [](int w, int h, float alpha) {
        hostkit::RGBAImage picture = fwtest::discPicture(w, h, w / 2.0f, h / 2.0f, 30.0f, {1, 1, 1});
        for (std::uint8_t& byte : picture.pixels)
            byte = static_cast<std::uint8_t>(std::lround(byte * alpha));
        return picture;
    };
    show(disc(kW, kH, 1.0f));
    run(4);

    // A square output changes the field height; the new input size restarts
    // the stabilised copy too, so neither history softens the next frames.
    constexpr int kSide = 120;
    std::string error;
    ASSERT_TRUE(host.resize(kSide, kSide, error).succeeded()) << error;
    const auto centre = [&](float alpha) {
        show(disc(kSide, kSide, alpha));
        return run(1).at(kSide / 2, kSide / 2)[0];
    };
    // Alternating by 0.04, below the 0.06 at which the smoothing opens up:
    // smoothed, the field would move by only about 0.28 of each change.
    constexpr float kEightBit = 0.005f; // 245/255 = 0.961 and float16 rounding
    EXPECT_NEAR(centre(0.96f), 0.961f, kEightBit) << "first frame after the resize";
    EXPECT_NEAR(centre(1.0f), 1.0f, kEightBit) << "second frame: still unsmoothed";
    const float third = centre(0.96f);
    EXPECT_GT(third, 0.975f) << "third frame blends with the history";
    EXPECT_LT(third, 0.999f);
}

} // namespace
