#pragma once
// The motion group's parameters as hosts see them. Registered with these
// defaults and read with them as the fallback, so the two never drift apart.

namespace fx {

constexpr float motionSensDefault = 0.6f;
constexpr float motionDecayDefault = 0.92f;

} // namespace fx
