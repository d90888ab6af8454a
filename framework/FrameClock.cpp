/*
 * Keeps the frame's timing numbers: the latest finite host time, a step between advanceStep calls
 * clamped to 1/240 to 1/15 s, and a bar count that grows whenever the bar phase falls back.
 */
#include "framework/FrameClock.h"

#include <algorithm>
#include <cmath>

namespace fx {

void FrameClock::takeHostTime(double hostTime)
{
    if (std::isfinite(hostTime))
        frameTime = hostTime;
}

void FrameClock::advanceStep(double now)
{
    double step = 1.0 / 60.0;
    if (lastStepTime >= 0.0 && now > lastStepTime && std::isfinite(now))
        step = std::clamp(now - lastStepTime, 1.0 / 240.0, 1.0 / 15.0);
    if (std::isfinite(now))
        lastStepTime = now;
    frameStep = static_cast<float>(step);
}

void FrameClock::advanceBars(float phase)
{
    if (!std::isfinite(phase))
        return;
    // Only a drop of more than half a bar counts as a wrap, such as 0.95 to 0.05.
    if (phase < lastBarPhase - 0.5f)
        barCount += 1.0f;
    lastBarPhase = phase;
}

} // namespace fx
