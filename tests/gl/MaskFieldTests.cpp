// The mask field as the effect sees it, read back through the probe module
// (field rgba) from a float output, driven through plugMain with synthetic
// pictures. The stabilised frame source it is made from: StabiliserTests.cpp.

#include "FrameworkTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using fwtest::Pixel;

constexpr float kField = 0.0f;

// Its 160 x 90 output gives a 480 x 270 field: three field texels per pixel.
class MaskField : public fwtest::ProbeTest {};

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
    // The luma is kept wherever the picture is opaque, keyed or not: the
    // body's motion is tracked on it, also far from any keyed texel.
    const float luma[4] = {51.0f / 255.0f, 31.0f / 255.0f, 13.0f / 255.0f, 0.0f};
    for (int band = 0; band < 4; ++band) {
        SCOPED_TRACE("band " + std::to_string(band));
        EXPECT_NEAR(out.at(band * 40 + 20, kH / 2)[0], expected[band], slack[band]);
        EXPECT_NEAR(out.at(band * 40 + 20, kH / 2)[3], luma[band], 0.002f);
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
