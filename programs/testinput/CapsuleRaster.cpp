#include "testinput/CapsuleRaster.h"

#include <algorithm>
#include <cmath>

namespace testinput {

namespace {

// The capsule's axis, worked out once per capsule rather than per pixel.
struct Axis {
    Vec2 direction{0.0f, 1.0f};
    float length = 0.0f;
    // Sine and cosine of the angle between the axis and the tapered sides.
    float taperSin = 0.0f;
    float taperCos = 1.0f;
    // One end disc swallows the other, so the shape is just that disc.
    bool degenerate = true;
};

Axis axisOf(const Capsule& capsule) {
    Axis axis;
    const Vec2 span = capsule.b - capsule.a;
    axis.length = length(span);
    const float taper = capsule.radiusA - capsule.radiusB;
    if (axis.length <= std::abs(taper) || axis.length < 1e-6f)
        return axis;
    axis.direction = span * (1.0f / axis.length);
    axis.taperSin = taper / axis.length;
    axis.taperCos = std::sqrt(1.0f - axis.taperSin * axis.taperSin);
    axis.degenerate = false;
    return axis;
}

float distanceOnAxis(const Capsule& capsule, const Axis& axis, Vec2 p) {
    const float toA = length(p - capsule.a) - capsule.radiusA;
    const float toB = length(p - capsule.b) - capsule.radiusB;
    if (axis.degenerate)
        return std::min(toA, toB);
    const Vec2 local = p - capsule.a;
    const float u = dot(local, axis.direction);
    const float v = std::abs(cross(axis.direction, local));
    // Project onto the tapered side line: before its tangent point on disc a
    // the nearest surface is disc a, past its tangent point on disc b it is b.
    const float alongSide = u * axis.taperCos - v * axis.taperSin;
    if (alongSide < 0.0f)
        return toA;
    if (alongSide > axis.length * axis.taperCos)
        return toB;
    return u * axis.taperSin + v * axis.taperCos - capsule.radiusA;
}

CapsuleHit hitAt(const Capsule& capsule, const Axis& axis, Vec2 p, float coverage) {
    CapsuleHit hit;
    hit.point = p;
    hit.coverage = coverage;
    const Vec2 local = p - capsule.a;
    hit.along = dot(local, axis.direction);
    hit.across = cross(axis.direction, local);
    const float t = axis.length > 0.0f ? std::clamp(hit.along / axis.length, 0.0f, 1.0f) : 0.0f;
    const float radius = capsule.radiusA + (capsule.radiusB - capsule.radiusA) * t;
    const Vec2 offset = p - (capsule.a + axis.direction * (t * axis.length));
    Vec2 bulge = offset * (1.0f / std::max(radius, 1e-6f));
    const float bulgeLength = length(bulge);
    if (bulgeLength > 1.0f)
        bulge = bulge * (1.0f / bulgeLength);
    hit.bulge = bulge;
    return hit;
}

uint8_t blendChannel(float source, float coverage, uint8_t destination, float keep) {
    return static_cast<uint8_t>(std::lround(source * coverage * 255.0f + destination * keep));
}

} // namespace

float capsuleDistance(const Capsule& capsule, Vec2 p) { return distanceOnAxis(capsule, axisOf(capsule), p); }

void drawCapsule(Canvas& canvas, const Capsule& capsule, float edgeWidth, const CapsulePaint& paint) {
    const Axis axis = axisOf(capsule);
    const float reach = std::max(capsule.radiusA, capsule.radiusB) + edgeWidth;
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min(capsule.a.x, capsule.b.x) - reach)));
    const int x1 = std::min(canvas.width - 1, static_cast<int>(std::ceil(std::max(capsule.a.x, capsule.b.x) + reach)));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min(capsule.a.y, capsule.b.y) - reach)));
    const int y1 = std::min(canvas.height - 1, static_cast<int>(std::ceil(std::max(capsule.a.y, capsule.b.y) + reach)));
    const float halfEdge = 0.5f * edgeWidth;

    for (int y = y0; y <= y1; ++y) {
        uint8_t* row = canvas.pixels + static_cast<size_t>(y) * canvas.width * 4;
        for (int x = x0; x <= x1; ++x) {
            const Vec2 p{x + 0.5f, y + 0.5f};
            const float distance = distanceOnAxis(capsule, axis, p);
            if (distance >= halfEdge)
                continue;
            const float coverage = std::min(1.0f, (halfEdge - distance) / edgeWidth);
            const Rgb colour = paint(hitAt(capsule, axis, p, coverage));
            // Straight colour clamped to 0..1 keeps every channel at or below
            // alpha after the premultiplied "over".
            const float keep = 1.0f - coverage;
            uint8_t* pixel = row + static_cast<size_t>(x) * 4;
            pixel[0] = blendChannel(std::clamp(colour.r, 0.0f, 1.0f), coverage, pixel[0], keep);
            pixel[1] = blendChannel(std::clamp(colour.g, 0.0f, 1.0f), coverage, pixel[1], keep);
            pixel[2] = blendChannel(std::clamp(colour.b, 0.0f, 1.0f), coverage, pixel[2], keep);
            pixel[3] = blendChannel(1.0f, coverage, pixel[3], keep);
        }
    }
}

} // namespace testinput
