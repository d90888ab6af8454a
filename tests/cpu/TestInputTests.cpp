// The built-in walking performer: premultiplied output, where the figure is
// and how big, that it walks and swings its legs, that it is repeatable, and
// that WalkThenStop comes to rest.

#include "testinput/TestInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

using testinput::PerformerClip;
using testinput::PerformerMotion;
using testinput::PixelPoint;

namespace {

// A rendered RGBA frame with its size. Row 0 is the bottom row, so y grows upwards, as the Bounds
// and top-tenth checks assume.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    // Four bytes per pixel, row-major. There is no bounds check, so callers keep x and y inside
    // the frame.
    const uint8_t* at(int x, int y) const { return pixels.data() + (static_cast<size_t>(y) * width + x) * 4; }
    uint8_t alpha(int x, int y) const { return at(x, y)[3]; }
};

// Each call builds a fresh PerformerClip, so no frame can depend on an earlier render.
Frame render(PerformerMotion motion, int width, int height, double seconds)
{
    return {width, height, PerformerClip(motion).frame(width, height, seconds)};
}

struct Bounds {
    int left, right, bottom, top;  // inclusive, y up
};

// The fields start inverted (left = width, right = -1), so the first pixel with any alpha replaces
// all four. A fully clear frame returns them unchanged.
Bounds opaqueBounds(const Frame& f)
{
    Bounds b{f.width, -1, f.height, -1};
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            if (f.alpha(x, y) == 0)
                continue;
            b.left = std::min(b.left, x);
            b.right = std::max(b.right, x);
            b.bottom = std::min(b.bottom, y);
            b.top = std::max(b.top, y);
        }
    }
    return b;
}

// Each pixel's centre, x + 0.5, is weighted by its alpha, so anti-aliased edges count in
// proportion to their coverage. A frame with no alpha at all gives 0 / 0.
double alphaCentroidX(const Frame& f)
{
    double sum = 0.0;
    double weighted = 0.0;
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            sum += f.alpha(x, y);
            weighted += f.alpha(x, y) * (x + 0.5);
        }
    }
    return weighted / sum;
}

// Horizontal reach of the feet: the opaque span in the lowest tenth of the figure.
int footSpan(const Frame& f)
{
    const Bounds b = opaqueBounds(f);
    // A tenth of the figure's height, at least one row. For a figure 135 rows tall that is 13, and
    // the inclusive loop below scans 14 rows upwards from the lowest opaque row.
    const int lowRows = std::max(1, (b.top - b.bottom) / 10);
    int left = f.width;
    int right = -1;
    for (int y = b.bottom; y <= b.bottom + lowRows; ++y) {
        for (int x = 0; x < f.width; ++x) {
            // Only fully opaque pixels count, so soft outline pixels do not widen the span.
            if (f.alpha(x, y) == 255) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return right - left;
}

} // namespace

// One frame to render: the motion, the frame size and the time in seconds.
struct FrameCase {
    PerformerMotion motion;
    int width;
    int height;
    double seconds;
};

class PerformerFrame : public testing::TestWithParam<FrameCase> {};

// Premultiplied means no colour channel exceeds its alpha. The test checks this for every pixel,
// then counts clear and partly covered pixels.
TEST_P(PerformerFrame, IsPremultipliedWithClearBackground)
{
    const FrameCase& c = GetParam();
    const Frame f = render(c.motion, c.width, c.height, c.seconds);
    ASSERT_EQ(f.pixels.size(), static_cast<size_t>(c.width) * c.height * 4);
    size_t clear = 0;
    size_t soft = 0;
    for (size_t i = 0; i < f.pixels.size(); i += 4) {
        const uint8_t a = f.pixels[i + 3];
        for (int ch = 0; ch < 3; ++ch)
            ASSERT_LE(f.pixels[i + ch], a) << "pixel " << i / 4;
        clear += a == 0;
        soft += a > 0 && a < 255;
    }
    // Most of the frame is background, and the outline is anti-aliased.
    EXPECT_GT(clear, f.pixels.size() / 4 / 2);
    EXPECT_GT(soft, 0u);
}

TEST_P(PerformerFrame, TorsoIsOpaqueAndFarAwayIsClear)
{
    const FrameCase& c = GetParam();
    const Frame f = render(c.motion, c.width, c.height, c.seconds);
    // The torso centre comes from the clip itself, so this test follows the figure wherever it has
    // walked.
    const PixelPoint torso = PerformerClip(c.motion).torsoCentre(c.width, c.height, c.seconds);
    // The torso is about 0.1 of the frame height wide, so a disc a third of
    // that lies well inside it at every size.
    const int radius = std::max(1, c.height / 30);
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const int x = static_cast<int>(torso.x) + dx;
            const int y = static_cast<int>(torso.y) + dy;
            // Only x is clipped, because the walking figure can stand partly past a side edge.
            if (x >= 0 && x < c.width && dx * dx + dy * dy <= radius * radius) {
                ASSERT_EQ(f.alpha(x, y), 255) << "at " << x << "," << y;
            }
        }
    }
    // Nothing reaches further than 0.35 of the height sideways from the
    // torso, nor into the top tenth of the frame.
    const float reach = 0.35f * c.height;
    // At 320 x 180 the reach is 63 pixels each side of the torso, and the top tenth is every row
    // with y >= 162.
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            if (std::abs(x + 0.5f - torso.x) > reach || y >= 0.9f * c.height) {
                ASSERT_EQ(f.alpha(x, y), 0) << "at " << x << "," << y;
            }
        }
    }
}

// The frame is rendered once, then a frame at another time, then the first again. The first and
// last must match, and so must a frame from a new clip, so no state carries over between calls.
TEST_P(PerformerFrame, IsRepeatable)
{
    const FrameCase& c = GetParam();
    const PerformerClip clip(c.motion);
    const std::vector<uint8_t> first = clip.frame(c.width, c.height, c.seconds);
    clip.frame(c.width, c.height, c.seconds + 0.37);
    EXPECT_EQ(clip.frame(c.width, c.height, c.seconds), first);
    EXPECT_EQ(PerformerClip(c.motion).frame(c.width, c.height, c.seconds), first);
}

// Landscape, portrait and the smallest size, both motions, times before,
// during and after the stop and a negative time.
INSTANTIATE_TEST_SUITE_P(
    Cases, PerformerFrame,
    testing::Values(FrameCase{PerformerMotion::Walk, 320, 180, 0.0}, FrameCase{PerformerMotion::Walk, 320, 180, 0.3},
                    FrameCase{PerformerMotion::Walk, 180, 320, 0.1}, FrameCase{PerformerMotion::Walk, 64, 36, 0.7},
                    FrameCase{PerformerMotion::Walk, 200, 200, -3.2},
                    FrameCase{PerformerMotion::WalkThenStop, 320, 180, 1.2},
                    FrameCase{PerformerMotion::WalkThenStop, 320, 180, PerformerClip::kStopSeconds + 0.1},
                    FrameCase{PerformerMotion::WalkThenStop, 180, 320, 10.0}));

// At 10 seconds the WalkThenStop figure is checked at three sizes. Its opaque height, counted
// inclusively, must lie between 60% and 80% of the frame height.
TEST(PerformerClip, StandsAboutThreeQuartersOfTheFrameHigh)
{
    for (const auto& [width, height] : {std::pair{320, 180}, std::pair{180, 320}, std::pair{64, 36}}) {
        const Bounds b = opaqueBounds(render(PerformerMotion::WalkThenStop, width, height, 10.0));
        const float share = static_cast<float>(b.top - b.bottom + 1) / height;
        EXPECT_GT(share, 0.6f) << width << "x" << height;
        EXPECT_LT(share, 0.8f) << width << "x" << height;
    }
}

// Half a second at height 180 must move the alpha centroid between 36 and 72 pixels to the right.
// The torso centre must move by the same step, give or take 9 pixels.
TEST(PerformerClip, WalksRightAtAboutHalfTheFrameHeightPerSecond)
{
    const int width = 320;
    const int height = 180;
    const Frame start = render(PerformerMotion::Walk, width, height, 0.0);
    const Frame later = render(PerformerMotion::Walk, width, height, 0.5);
    EXPECT_NE(start.pixels, later.pixels);
    const double step = alphaCentroidX(later) - alphaCentroidX(start);
    EXPECT_GT(step, 0.2 * height);
    EXPECT_LT(step, 0.4 * height);
    const PerformerClip clip;
    EXPECT_NEAR(clip.torsoCentre(width, height, 0.5).x - clip.torsoCentre(width, height, 0.0).x, step,
                0.05 * height);
}

// The test samples every 0.1 s for 8 s. A drop in x marks a wrap, and at that point the figure
// must already be past the right edge and must come back in left of zero. At least one wrap must
// happen.
TEST(PerformerClip, WrapsAroundToTheLeftEdge)
{
    const PerformerClip clip;
    float previous = clip.torsoCentre(320, 180, 0.0).x;
    bool wrapped = false;
    for (double t = 0.1; t < 8.0; t += 0.1) {
        const float x = clip.torsoCentre(320, 180, t).x;
        if (x < previous) {
            wrapped = true;
            EXPECT_GT(previous, 320.0f) << "left the frame before wrapping";
            EXPECT_LT(x, 0.0f) << "came back in from the left";
        }
        previous = x;
    }
    EXPECT_TRUE(wrapped);
}

// The foot span is sampled eight times, 1/8 s apart. Across one second the widest and narrowest
// spans must differ by more than 18 pixels.
TEST(PerformerClip, LegsSwingWithinEachStride)
{
    int widest = 0;
    int narrowest = 1 << 20;
    for (int step = 0; step < 8; ++step) {
        const int span = footSpan(render(PerformerMotion::Walk, 320, 180, step / 8.0));
        widest = std::max(widest, span);
        narrowest = std::min(narrowest, span);
    }
    // Feet apart at full stride, together as they pass.
    EXPECT_GT(widest - narrowest, 0.1 * 180);
}

// The sample column sits 0.03 * 180 = 5.4 pixels behind the torso centre, truncated to a whole
// pixel. It runs 13 rows upwards from the centre, and the luma uses Rec. 709 weights.
TEST(PerformerClip, ShirtHasInnerStructure)
{
    // A column up the back half of the shirt, while the near arm swings forward.
    const double seconds = 0.25;
    const Frame f = render(PerformerMotion::Walk, 320, 180, seconds);
    const PixelPoint torso = PerformerClip().torsoCentre(320, 180, seconds);
    const int x = static_cast<int>(torso.x - 0.03f * 180);
    double sum = 0.0;
    double squares = 0.0;
    int count = 0;
    for (int dy = 0; dy <= 12; ++dy) {
        const uint8_t* p = f.at(x, static_cast<int>(torso.y) + dy);
        const double luma = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
        sum += luma;
        squares += luma * luma;
        ++count;
    }
    const double mean = sum / count;
    // The standard deviation comes from the mean of squares minus the square of the mean. It must
    // exceed 20 luma levels, or the shirt counts as a flat fill.
    EXPECT_GT(std::sqrt(squares / count - mean * mean), 20.0) << "a flat fill, mean luma " << mean;
}

// From kStopSeconds + kSettleSeconds on, every frame must match. Frames before the stop and
// halfway through settling must differ, and the figure must stand within 16 pixels of the centre
// at 320 wide.
TEST(PerformerClip, WalkThenStopStandsStillAtTheCentre)
{
    const PerformerClip clip(PerformerMotion::WalkThenStop);
    const double still = PerformerClip::kStopSeconds + PerformerClip::kSettleSeconds;
    const std::vector<uint8_t> rest = clip.frame(320, 180, still);
    EXPECT_EQ(clip.frame(320, 180, still + 0.5), rest);
    EXPECT_EQ(clip.frame(320, 180, still + 30.0), rest);
    EXPECT_NE(clip.frame(320, 180, PerformerClip::kStopSeconds - 0.1), rest);
    EXPECT_NE(clip.frame(320, 180, PerformerClip::kStopSeconds + 0.5 * PerformerClip::kSettleSeconds), rest);
    EXPECT_NEAR(clip.torsoCentre(320, 180, still).x, 160.0f, 0.05f * 320);
    // Walking the same way as Walk until the stop.
    EXPECT_GT(clip.torsoCentre(320, 180, 1.0).x, clip.torsoCentre(320, 180, 0.5).x);
}

// A zero width or a negative height gives an empty pixel vector rather than a frame.
TEST(PerformerClip, EmptyForSizesWithoutPixels)
{
    EXPECT_TRUE(PerformerClip().frame(0, 180, 0.0).empty());
    EXPECT_TRUE(PerformerClip().frame(320, -1, 0.0).empty());
}
