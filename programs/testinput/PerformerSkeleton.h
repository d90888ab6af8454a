#pragma once
// The performer's walk: where in the stride it is at a given time, and the
// joint positions that follow from that.

#include "testinput/TestInput.h"
#include "testinput/Vec2.h"

namespace testinput {

// Walking speed in figure heights per second, matched to the stride length so
// that the planted foot barely slides.
constexpr float kWalkSpeed = 0.8f;

struct Gait {
    float phase = 0.0f;     // angle in the walk cycle, radians; one cycle is one stride (two steps)
    float swing = 1.0f;     // 1 while walking, 0 standing still
    float travelled = 0.0f; // figure heights walked since time 0
};

Gait gaitAt(PerformerMotion motion, double seconds);

// The distance WalkThenStop has walked once it stands still.
float stoppedDistance();

// An arm (shoulder, elbow, wrist, fingertips) or a leg (hip, knee, ankle, toes).
struct Limb {
    Vec2 root;
    Vec2 joint;
    Vec2 end;
    Vec2 tip;
};

// Joints in figure units: the figure stands 1 tall, the lower foot touches
// y = 0 and it walks towards +x. Index 0 of the limb pairs is the far side,
// drawn behind the body; index 1 the near side.
struct Skeleton {
    Vec2 pelvis;
    Vec2 chest;
    Vec2 neck;
    Vec2 headCentre;
    Limb arms[2];
    Limb legs[2];
    Vec2 heels[2];
};

Skeleton skeletonAt(const Gait& gait);

// Body part sizes in figure units, shared by the skeleton and its drawing.
namespace body {
constexpr float kHeadRadius = 0.058f;
constexpr float kHeadStretch = 0.012f;  // half the head's extra height over its width
constexpr float kFootRadius = 0.02f;
constexpr float kPelvisRadius = 0.064f;
constexpr float kChestRadius = 0.088f;
constexpr float kWaistRadius = 0.068f;
constexpr float kNeckRadius = 0.028f;
} // namespace body

} // namespace testinput
