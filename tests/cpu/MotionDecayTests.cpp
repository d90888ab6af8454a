// How much of a motion trail one frame keeps, for the frame's real step: the
// motion pass and the reveal trail multiply their history by it every frame.
#include "framework/MotionDecay.h"
#include "framework/MotionParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(MotionDecay, RetentionIsPerSixtiethOfASecondWhateverTheStep)
{
    struct Case {
        float decay;
        float step;
        double kept;
    };
    const Case cases[] = {
        {0.9f, 1.0f / 60.0f, 0.9},
        {0.9f, 1.0f / 30.0f, 0.81},                         // two sixtieths
        {0.9f, 1.0f / 240.0f, std::pow(0.9, 0.25)},
        {fx::motionDecayDefault, 1.0f / 60.0f, fx::motionDecayDefault},
        {0.0f, 1.0f / 60.0f, 0.0},
        {1.0f, 1.0f / 60.0f, 0.999},                        // a trail always fades
        {5.0f, 1.0f / 15.0f, std::pow(0.999, 4.0)},
        {-3.0f, 1.0f / 60.0f, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "decay " << c.decay << ", step " << c.step);
        EXPECT_NEAR(fx::motionDecayFor(c.decay, c.step), c.kept, 1e-6);
    }
}

// A trail keeps history: what multiplies it must be a number in [0, 1) for
// any decay a host can send.
TEST(MotionDecay, BadValuesStillGiveAFiniteRetention)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 3e38f, -3e38f};
    for (float value : values) {
        SCOPED_TRACE(value);
        const float kept = fx::motionDecayFor(value, 1.0f / 60.0f);
        EXPECT_TRUE(std::isfinite(kept));
        EXPECT_GE(kept, 0.0f);
        EXPECT_LT(kept, 1.0f);
    }
}

} // namespace
