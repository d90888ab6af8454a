// The frame's clocks on their own, without GL: what a host's time and bar
// phase, good or bad, make of the step the temporal passes scale by and of
// the beat clock.
#include "framework/FrameClock.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

TEST(FrameClock, HostTimeIsTakenOnlyWhenFinite)
{
    fx::FrameClock clock;
    EXPECT_EQ(clock.time(), 0.0);
    const double times[] = {2.5, nan, inf, -inf, -4.0, nan};
    const double seen[] = {2.5, 2.5, 2.5, 2.5, -4.0, -4.0};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        clock.takeHostTime(times[i]);
        EXPECT_EQ(clock.time(), seen[i]);
    }
}

TEST(FrameClock, StepFollowsTheHostWithinItsLimits)
{
    // One clock through a run of host times; each step is what the temporal
    // passes of that frame scale by.
    struct Case {
        const char* what;
        double hostTime;
        float step;
    };
    const Case cases[] = {
        {"first frame", 10.0, 1.0f / 60.0f},
        {"a 30 fps frame", 10.0 + 1.0 / 30.0, static_cast<float>(1.0 / 30.0)},
        {"a long pause is one 1/15 s step", 12.0, 1.0f / 15.0f},
        {"a tiny step is 1/240 s", 12.0001, 1.0f / 240.0f},
        {"time standing still", 12.0001, 1.0f / 60.0f},
        {"time going back", 11.0, 1.0f / 60.0f},
        {"measured from the time that went back", 11.05, static_cast<float>(11.05 - 11.0)},
        {"not a number", nan, 1.0f / 60.0f},
        {"measured from the last finite time", 11.07, static_cast<float>(11.07 - 11.05)},
        {"infinity", inf, 1.0f / 60.0f},
        {"after infinity", 11.09, static_cast<float>(11.09 - 11.07)},
    };
    fx::FrameClock clock;
    EXPECT_FLOAT_EQ(clock.step(), 1.0f / 60.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clock.advanceStep(c.hostTime);
        EXPECT_FLOAT_EQ(clock.step(), c.step);
    }
}

TEST(FrameClock, RestartMakesTheNextStepAFirstFrame)
{
    fx::FrameClock clock;
    clock.advanceStep(1.0);
    clock.advanceStep(1.05);
    ASSERT_FLOAT_EQ(clock.step(), 0.05f);
    clock.restartStep();
    clock.advanceStep(1.1);
    EXPECT_FLOAT_EQ(clock.step(), 1.0f / 60.0f);
    clock.advanceStep(1.12);
    EXPECT_FLOAT_EQ(clock.step(), 0.02f);
}

TEST(FrameClock, BarsCountOnlyRealWraps)
{
    struct Case {
        const char* what;
        float phase;
        float beat; // bars counted + this phase
    };
    const float nanPhase = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"start", 0.2f, 0.2f},
        {"forward", 0.9f, 0.9f},
        {"wrap", 0.1f, 1.1f},
        {"small jitter back", 0.0f, 1.0f},
        {"forward to half", 0.5f, 1.5f},
        {"back by exactly half a bar is no wrap", 0.0f, 1.0f},
        {"forward again", 0.95f, 1.95f},
        {"wrap to zero", 0.0f, 2.0f},
        {"forward after the wrap", 0.7f, 2.7f},
    };
    fx::FrameClock clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clock.advanceBars(c.phase);
        EXPECT_FLOAT_EQ(clock.beatClock(c.phase), c.beat);
    }
    // A phase that is not a number counts nothing and is not kept as the last.
    clock.advanceBars(nanPhase);
    clock.advanceBars(0.1f);
    EXPECT_FLOAT_EQ(clock.beatClock(0.1f), 3.1f);
}

} // namespace
