// Motion history (probe 2: r history, g raw, b luma), the reveal trail
// (probe 3) and the motion reveal as VeskGoo shows it to a host.

#include "GLFixture.h"
#include "SyntheticInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace vesktest {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 120; // a wide picture keeps the 480-wide field short and the tests fast
constexpr double kStep = 1.0 / 60.0;

// A bright block 60 pixels wide moving right by 4 pixels a frame.
hostkit::RGBAImage movingBlock(int frame)
{
    return blockPicture(kWidth, kHeight, 60 + 4 * frame, kHeight / 4, 120 + 4 * frame, 3 * kHeight / 4);
}

class MotionTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(probeModule().loaded()); }
    void TearDown() override { host.stop(); }

    void start(Probe probe)
    {
        std::string error;
        ASSERT_TRUE(host.start(kWidth, kHeight, error)) << error;
        ASSERT_TRUE(host.set("Probe", static_cast<float>(probe)));
    }

    void frame(const hostkit::RGBAImage& picture)
    {
        ASSERT_TRUE(host.frame(picture, frameCount * kStep)) << "frame " << frameCount << ": " << host.problems();
        ++frameCount;
    }

    FloatHost host{probeModule()};
    int frameCount = 0;
};

TEST_F(MotionTest, StillPictureLeavesNoHistory)
{
    start(Probe::Motion);
    const hostkit::RGBAImage still = discPicture(kWidth, kHeight, {{0.5f, 0.5f, 0.25f}});
    for (int i = 0; i < 30; ++i)
        frame(still);
    const FloatImage image = host.read();
    EXPECT_EQ(image.maxAbs(0), 0.0f);
    EXPECT_EQ(image.maxAbs(1), 0.0f);
    // The luma channel does see the picture.
    EXPECT_GT(image.atUv(0.5f, 0.5f)[2], 0.2f);
}

TEST_F(MotionTest, MovingEdgeRaisesTheHistoryWhereItMoved)
{
    start(Probe::Motion);
    const int frames = 12;
    for (int i = 0; i < frames; ++i)
        frame(movingBlock(i));
    const FloatImage image = host.read();
    const int lead = 120 + 4 * (frames - 1); // the leading edge now
    const int trail = 60 + 4 * (frames - 1);
    const float v = 0.5f;
    EXPECT_GT(image.atUv((lead - 2.0f) / kWidth, v)[0], 0.5f) << "just swept by the leading edge";
    EXPECT_GT(image.atUv((trail - 2.0f) / kWidth, v)[0], 0.5f) << "just uncovered by the trailing edge";
    EXPECT_GT(image.atUv((trail - 20.0f) / kWidth, v)[0], 0.1f) << "uncovered a few frames ago: a fading trail";
    EXPECT_EQ(image.atUv(0.9f, 0.9f)[0], 0.0f) << "far from anything that moved";
    EXPECT_EQ(image.atUv(0.1f, 0.1f)[0], 0.0f) << "far from anything that moved";
}

TEST_F(MotionTest, ZeroDecayMakesTheHistoryTheRawMotion)
{
    start(Probe::Motion);
    ASSERT_TRUE(host.set("Motion_Decay", 0.0f));
    for (int i = 0; i < 8; ++i)
        frame(movingBlock(i));
    const FloatImage image = host.read();
    float largestRaw = 0.0f;
    int differing = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const float* p = image.at(x, y);
            largestRaw = std::max(largestRaw, p[1]);
            differing += p[0] != p[1];
        }
    }
    EXPECT_GT(largestRaw, 0.9f);
    EXPECT_EQ(differing, 0);
}

// A whole-picture luma step from one frame to the next, just below where the
// raw motion starts and just past where it is full, at both ends of
// "Motion_Sens" (thresholds 0.14 and 0.012).
TEST_F(MotionTest, SensitivitySetsTheMotionThreshold)
{
    struct Case {
        float sens;
        int step; // in 8-bit grey levels
        float raw;
    };
    const Case cases[] = {
        {0.0f, 33, 0.0f},  // 0.129, below 0.14
        {0.0f, 96, 1.0f},  // 0.376, past 0.14 × 2.5 + 0.02 = 0.37
        {1.0f, 2, 0.0f},   // 0.0078, below 0.012
        {1.0f, 14, 1.0f},  // 0.0549, past 0.012 × 2.5 + 0.02 = 0.05
        {0.5f, 14, 0.0f},  // 0.0549, below the middle setting's 0.076
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Motion_Sens " << c.sens << ", step " << c.step << "/255");
        start(Probe::Motion);
        ASSERT_TRUE(host.set("Motion_Sens", c.sens));
        const hostkit::RGBAImage base = greyPicture(kWidth, kHeight, 80.0f / 255.0f);
        for (int i = 0; i < 3; ++i)
            frame(base);
        frame(greyPicture(kWidth, kHeight, static_cast<float>(80 + c.step) / 255.0f));
        // Half-float storage of the raw motion.
        EXPECT_NEAR(host.read().atUv(0.5f, 0.5f)[1], c.raw, 1e-3f);
    }
}

TEST_F(MotionTest, FirstTwoPassesAfterRemakingHaveNoRawMotion)
{
    start(Probe::Motion);
    // A picture that flickers hard on every frame: full raw motion once warm.
    auto flicker = [](int i) { return greyPicture(kWidth, kHeight, i % 2 ? 0.8f : 0.2f); };
    int i = 0;
    for (int pass = 1; pass <= 3; ++pass, ++i) {
        frame(flicker(i));
        EXPECT_EQ(host.read().maxAbs(1), pass <= 2 ? 0.0f : 1.0f) << "pass " << pass << " after instantiate";
    }
    std::string error;
    ASSERT_TRUE(host.resize(240, 240, error)) << error; // a new aspect remakes the field
    for (int pass = 1; pass <= 3; ++pass, ++i) {
        frame(flicker(i));
        EXPECT_EQ(host.read().maxAbs(1), pass <= 2 ? 0.0f : 1.0f) << "pass " << pass << " after the resize";
    }
}

// The reveal trail counts a texel as moving only when most of its 3 x 3
// neighbourhood changed.
TEST_F(MotionTest, RevealTrailStartsForMovingBlocksButNotForOneNoisyTexel)
{
    struct Case {
        const char* name;
        std::function<hostkit::RGBAImage(int)> picture;
        bool trail;
    };
    const Case cases[] = {
        {"one noisy texel",
         [](int i) {
             hostkit::RGBAImage image = greyPicture(kWidth, kHeight, 0.5f);
             std::uint8_t* p = image.at(kWidth / 2, kHeight / 2);
             p[0] = p[1] = p[2] = i % 2 ? 255 : 0;
             return image;
         },
         false},
        {"moving block", movingBlock, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(Probe::Reveal);
        ASSERT_TRUE(host.set("Motion_Mode", 1.0f));
        // The wrapper's reveal mixes the probe's output with the input by
        // "Motion"; just above its 0.001 switch the input adds at most 0.0011,
        // below the trail's 8-bit step of 1/255.
        ASSERT_TRUE(host.set("Motion", 0.0011f));
        float largest = 0.0f;
        for (int i = 0; i < 12; ++i) {
            frame(c.picture(i));
            largest = std::max(largest, host.read().maxAbs(0));
        }
        if (c.trail)
            EXPECT_GT(largest, 0.9f);
        else
            EXPECT_LT(largest, 0.5f / 255.0f);
    }
}

// Through VeskGoo itself: with the reveal at full strength a still disc shows
// the untouched input and a moving one shows slime. Without the reveal the
// still disc is covered in slime too, which shows the comparison can fail.
TEST(MotionRevealGoo, SlimeOnlyWhereThePerformerMoves)
{
    ASSERT_TRUE(gooModule().loaded());
    struct Case {
        float mode; // "Motion_Mode": 0 "No Motion", 1 "Motion"
        bool stillUntouched;
    };
    for (const Case c : {Case{1.0f, true}, Case{0.0f, false}}) {
        SCOPED_TRACE(testing::Message() << "Motion_Mode " << c.mode);
        FloatHost host(gooModule());
        std::string error;
        ASSERT_TRUE(host.start(kWidth, kHeight, error)) << error;
        ASSERT_TRUE(host.set("Motion_Mode", c.mode));
        ASSERT_TRUE(host.set("Motion", 1.0f));
        ASSERT_TRUE(host.set("Debris", 0.0f)); // particles would land anywhere
        hostkit::RGBAImage picture;
        const int frames = 12;
        for (int i = 0; i < frames; ++i) {
            picture = discPicture(kWidth, kHeight, {{0.25f, 0.5f, 0.3f}, {0.6f + 0.01f * i, 0.5f, 0.3f}});
            ASSERT_TRUE(host.frame(picture, i * kStep)) << host.problems();
        }
        const FloatImage out = host.read();

        // Mean absolute difference from the input inside a box around a disc
        // centre, at most `half` pixels either way.
        auto difference = [&](float centreU, int half) {
            const int cx = static_cast<int>(centreU * kWidth);
            const int cy = kHeight / 2;
            double sum = 0.0, largest = 0.0;
            int count = 0;
            for (int y = cy - half; y < cy + half; ++y)
                for (int x = cx - half; x < cx + half; ++x)
                    for (int k = 0; k < 4; ++k) {
                        const double d = std::fabs(out.at(x, y)[k] - picture.at(x, y)[k] / 255.0);
                        sum += d;
                        largest = std::max(largest, d);
                        ++count;
                    }
            return std::make_pair(sum / count, largest);
        };
        const auto still = difference(0.25f, 28);
        const auto moving = difference(0.6f + 0.01f * (frames - 1), 28);
        std::printf("[ measured ] Motion_Mode %.0f: |output - input| still disc mean %.4f max %.4f, "
                    "moving disc mean %.4f max %.4f\n",
                    c.mode, still.first, still.second, moving.first, moving.second);
        // The slime is a band along the outline, so its mark is the largest
        // difference, not the mean over the disc.
        if (c.stillUntouched) {
            // The still part passes through the 8-bit stabilised copy: one level of rounding.
            EXPECT_LE(still.second, 1.5 / 255.0);
            EXPECT_GT(moving.second, 0.3) << "no slime on the moving disc";
        } else {
            EXPECT_GT(still.second, 0.3) << "the slime should cover the still disc without the reveal";
        }
        host.stop();
    }
}

} // namespace
} // namespace vesktest
