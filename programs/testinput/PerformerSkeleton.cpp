#include "testinput/PerformerSkeleton.h"

#include <algorithm>
#include <cmath>

namespace testinput {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kStridesPerSecond = 1.0f;
// WalkThenStop brakes to a stand over this long, quick enough to jolt.
constexpr float kBrakeSeconds = static_cast<float>(PerformerClip::kSettleSeconds);

constexpr float kThighLength = 0.245f;
constexpr float kShinLength = 0.235f;
constexpr float kUpperArmLength = 0.165f;
constexpr float kForearmLength = 0.145f;
constexpr float kHandLength = 0.075f;

float degrees(float value) { return value * kPi / 180.0f; }

float smoothstep(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Leg with the hip at the origin, for one side's point in the cycle.
Limb legAt(float phase, float swing, Vec2 hip, Vec2& heel) {
    // The thigh swings forward and back; the knee bends most just after the
    // toe leaves the ground and is nearly straight when the heel lands.
    const float thigh = swing * degrees(24.0f) * std::sin(phase);
    const float lift = 0.5f + 0.5f * std::cos(phase + 0.3f);
    const float knee = swing * degrees(4.0f + 50.0f * lift * lift);
    const float shin = thigh - knee;
    Limb leg;
    leg.root = hip;
    leg.joint = hip + hangingDirection(thigh) * kThighLength;
    leg.end = leg.joint + hangingDirection(shin) * kShinLength;
    // The foot stays at right angles to the shin, a little less tipped, so the
    // toes point down at push-off and up as the heel lands.
    const float tilt = 0.75f * shin;
    const Vec2 forward{std::cos(tilt), std::sin(tilt)};
    const Vec2 up{-forward.y, forward.x};
    leg.tip = leg.end + forward * 0.1f - up * 0.032f;
    heel = leg.end - forward * 0.02f - up * 0.03f;
    return leg;
}

Limb armAt(float phase, float swing, Vec2 shoulder) {
    // Arms swing against the leg on their own side; the elbow bends more on
    // the forward swing.
    const float upper = -swing * degrees(24.0f) * std::sin(phase);
    const float elbow = degrees(10.0f) + swing * degrees(10.0f + 22.0f * std::max(0.0f, -std::sin(phase)));
    const float fore = upper + elbow;
    Limb arm;
    arm.root = shoulder;
    arm.joint = shoulder + hangingDirection(upper) * kUpperArmLength;
    arm.end = arm.joint + hangingDirection(fore) * kForearmLength;
    arm.tip = arm.end + hangingDirection(fore + degrees(6.0f)) * kHandLength;
    return arm;
}

} // namespace

float stoppedDistance() {
    const float walkedBeforeBraking = kWalkSpeed * static_cast<float>(PerformerClip::kStopSeconds);
    return walkedBeforeBraking + kWalkSpeed * 0.5f * kBrakeSeconds;
}

Gait gaitAt(PerformerMotion motion, double seconds) {
    Gait gait;
    double walkingSeconds = seconds;
    if (motion == PerformerMotion::WalkThenStop && seconds > PerformerClip::kStopSeconds) {
        // Constant deceleration to zero: the distance and the cycle both halt
        // together, and the limbs fold to a stand meanwhile.
        const double braking = std::min<double>(seconds - PerformerClip::kStopSeconds, kBrakeSeconds);
        walkingSeconds = PerformerClip::kStopSeconds + braking - braking * braking / (2.0 * kBrakeSeconds);
        gait.swing = 1.0f - smoothstep(0.0f, kBrakeSeconds, static_cast<float>(seconds - PerformerClip::kStopSeconds));
    }
    gait.travelled = static_cast<float>(kWalkSpeed * walkingSeconds);
    // Wrap before narrowing to float so long clips keep their precision.
    const double cycles = walkingSeconds * kStridesPerSecond;
    gait.phase = static_cast<float>(2.0 * kPi * (cycles - std::floor(cycles)));
    return gait;
}

Skeleton skeletonAt(const Gait& gait) {
    Skeleton s;
    // Build with the pelvis at the origin, then stand the figure on its lower foot.
    const float lean = 0.02f * gait.swing;
    for (int side = 0; side < 2; ++side) {
        const float phase = gait.phase + kPi * side;
        const Vec2 hip{side == 0 ? -0.012f : 0.012f, 0.0f};
        s.legs[side] = legAt(phase, gait.swing, hip, s.heels[side]);
    }
    float lowest = 0.0f;
    for (int side = 0; side < 2; ++side) {
        lowest = std::min({lowest, s.legs[side].tip.y, s.heels[side].y});
    }
    const Vec2 lift{0.0f, body::kFootRadius - lowest};

    s.pelvis = Vec2{0.0f, 0.0f};
    s.chest = Vec2{lean, 0.235f};
    s.neck = Vec2{lean + 0.008f, 0.335f};
    s.headCentre = Vec2{lean + 0.02f, 0.4f};
    for (int side = 0; side < 2; ++side) {
        const float phase = gait.phase + kPi * side;
        const Vec2 shoulder{lean + (side == 0 ? -0.018f : 0.012f), side == 0 ? 0.29f : 0.285f};
        s.arms[side] = armAt(phase, gait.swing, shoulder);
    }

    for (Vec2* point : {&s.pelvis, &s.chest, &s.neck, &s.headCentre})
        *point = *point + lift;
    for (int side = 0; side < 2; ++side) {
        for (Limb* limb : {&s.arms[side], &s.legs[side]}) {
            limb->root = limb->root + lift;
            limb->joint = limb->joint + lift;
            limb->end = limb->end + lift;
            limb->tip = limb->tip + lift;
        }
        s.heels[side] = s.heels[side] + lift;
    }
    return s;
}

} // namespace testinput
