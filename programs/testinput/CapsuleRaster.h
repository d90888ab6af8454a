#pragma once
// Anti-aliased drawing of tapered capsules into a premultiplied RGBA8 canvas.
// The performer is built from nothing else: a limb, the torso and the head are
// each one capsule, painted back to front with the "over" operator.

#include "testinput/Vec2.h"

#include <cstdint>
#include <functional>

namespace testinput {

// A round cone: the union of discs centred on the segment a..b whose radius
// runs linearly from radiusA at a to radiusB at b. Pixel units.
struct Capsule {
    Vec2 a;
    Vec2 b;
    float radiusA = 0.0f;
    float radiusB = 0.0f;
};

// Where a pixel lies on a capsule, for the painter to shade it.
struct CapsuleHit {
    Vec2 point;             // the pixel centre
    float coverage = 0.0f;  // 0..1, the anti-aliased edge
    float along = 0.0f;     // distance from a along the axis, pixels, unclamped
    float across = 0.0f;    // signed distance from the axis, pixels, positive left of a->b
    Vec2 bulge;             // offset from the axis over the local radius, length <= 1
};

struct Rgb {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

// An RGBA8 premultiplied image, rows bottom-up; pixel (x, y) has its centre at
// (x + 0.5, y + 0.5) in the same y-up pixel space as the capsules.
struct Canvas {
    int width = 0;
    int height = 0;
    uint8_t* pixels = nullptr;
};

// Signed distance in pixels from p to the capsule's outline, negative inside.
float capsuleDistance(const Capsule& capsule, Vec2 p);

// Paints the opaque surface `paint` returns (straight colour, clamped to 0..1)
// over the canvas wherever the capsule covers a pixel. The edge ramps from
// opaque to clear over `edgeWidth` pixels centred on the outline.
using CapsulePaint = std::function<Rgb(const CapsuleHit& hit)>;
void drawCapsule(Canvas& canvas, const Capsule& capsule, float edgeWidth, const CapsulePaint& paint);

} // namespace testinput
