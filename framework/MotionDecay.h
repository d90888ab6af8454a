#pragma once
// How much of a motion trail survives one frame.

#include <algorithm>
#include <cmath>

namespace fx {

// Retention per 1/60 s, applied for the frame's actual step.
inline float motionDecayFor(float motionDecay, float frameStep)
{
    // A decay that is not a number keeps nothing rather than filling the history with NaN.
    const float clamped = std::isnan(motionDecay) ? 0.0f : std::clamp(motionDecay, 0.0f, 0.999f);
    return static_cast<float>(std::pow(static_cast<double>(clamped), static_cast<double>(60.0f * frameStep)));
}

} // namespace fx
