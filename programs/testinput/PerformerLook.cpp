#include "testinput/PerformerLook.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace testinput {

namespace {

constexpr Rgb kSkin{0.86f, 0.63f, 0.49f};
constexpr Rgb kHair{0.20f, 0.12f, 0.07f};
constexpr Rgb kShirt{0.08f, 0.52f, 0.58f};
constexpr Rgb kShirtStripe{0.94f, 0.89f, 0.76f};
constexpr Rgb kDenim{0.20f, 0.29f, 0.52f};
constexpr Rgb kBelt{0.33f, 0.19f, 0.09f};
constexpr Rgb kShoe{0.13f, 0.11f, 0.10f};
constexpr Rgb kEye{0.08f, 0.06f, 0.06f};

constexpr float kStripePeriod = 0.045f;

Rgb scale(Rgb c, float s) { return {c.r * s, c.g * s, c.b * s}; }

float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }

float smoothstep(float edge0, float edge1, float x) {
    const float t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

// Lattice hash to 0..1: the texture must be the same for the same time.
float latticeValue(int32_t x, int32_t y) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u;
    h ^= h >> 13;
    h *= 0x9e3779b1u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xffffu) / 65535.0f;
}

// Smooth value noise in -0.5..0.5 with features about one unit apart.
float valueNoise(float x, float y) {
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const int32_t ix = static_cast<int32_t>(fx);
    const int32_t iy = static_cast<int32_t>(fy);
    float tx = x - fx;
    float ty = y - fy;
    tx = tx * tx * (3.0f - 2.0f * tx);
    ty = ty * ty * (3.0f - 2.0f * ty);
    const float bottom = latticeValue(ix, iy) + (latticeValue(ix + 1, iy) - latticeValue(ix, iy)) * tx;
    const float top = latticeValue(ix, iy + 1) + (latticeValue(ix + 1, iy + 1) - latticeValue(ix, iy + 1)) * tx;
    return bottom + (top - bottom) * ty - 0.5f;
}

// Diffuse light from the upper left and front over a rounded surface.
float lighting(Vec2 bulge) {
    const float nz = std::sqrt(std::max(0.0f, 1.0f - dot(bulge, bulge)));
    const float lx = -0.45f;
    const float ly = 0.55f;
    const float lz = 0.70f;
    const float diffuse = std::max(0.0f, bulge.x * lx + bulge.y * ly + nz * lz);
    return 0.36f + 0.72f * diffuse;
}

// Fades a detail to nothing once its size is only a few pixels, where it
// would only alias.
float detailVisibility(float featureSize, float pixelSize) {
    return clamp01((featureSize / std::max(pixelSize, 1e-6f) - 2.0f) / 3.0f);
}

// 0 on the shirt, 1 on a stripe, anti-aliased over one pixel.
float stripeAmount(float along, float pixelSize) {
    const float phase = along / kStripePeriod - std::floor(along / kStripePeriod);
    const float distanceToStripe = std::abs(phase - 0.5f) * kStripePeriod;
    const float halfWidth = 0.17f * kStripePeriod;
    const float edge = clamp01((halfWidth - distanceToStripe) / std::max(pixelSize, 1e-6f) + 0.5f);
    return edge * detailVisibility(kStripePeriod, pixelSize);
}

Rgb baseColour(Fabric fabric, const SurfacePoint& p) {
    const float fine = detailVisibility(0.006f, p.pixelSize);
    switch (fabric) {
    case Fabric::Skin:
        return scale(kSkin, 1.0f + 0.06f * valueNoise(p.along / 0.03f, p.across / 0.03f));
    case Fabric::Hair:
        // Strands: noise stretched along the hair.
        return scale(kHair, 1.0f + 0.7f * fine * valueNoise(p.along / 0.05f, p.across / 0.004f));
    case Fabric::Shirt: {
        const Rgb cloth = mix(kShirt, kShirtStripe, stripeAmount(p.along, p.pixelSize));
        return scale(cloth, 1.0f + 0.12f * fine * valueNoise(p.along / 0.006f, p.across / 0.006f));
    }
    case Fabric::Denim: {
        // Twill weave at a slant plus blotchy fading.
        const float weave = valueNoise((p.along + p.across) / 0.004f, (p.along - p.across) / 0.012f);
        const float fading = valueNoise(p.along / 0.06f, p.across / 0.03f + 17.0f);
        return scale(kDenim, 1.0f + 0.25f * fine * weave + 0.35f * fading);
    }
    case Fabric::Belt:
        return kBelt;
    case Fabric::Shoe:
        // A pale sole along the underside.
        return p.bulge.y < -0.55f ? Rgb{0.62f, 0.58f, 0.52f} : kShoe;
    }
    return kSkin;
}

} // namespace

Rgb mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb fabricColour(Fabric fabric, const SurfacePoint& point, float shade) {
    return scale(baseColour(fabric, point), lighting(point.bulge) * shade);
}

Rgb headColour(Vec2 offset, float radius, const SurfacePoint& point) {
    const Vec2 n = offset * (1.0f / radius);
    const float soft = std::max(point.pixelSize, 1e-6f) / radius;
    // Hair over the crown, sweeping down the back of the head to the nape.
    const float hairline = 0.3f + 0.25f * std::max(0.0f, n.x) - 0.95f * smoothstep(-0.05f, -0.7f, n.x);
    const float hair = clamp01((n.y - hairline) / soft + 0.5f);
    const float ear = clamp01((0.16f - length(n - Vec2{-0.1f, -0.1f})) / soft + 0.5f);
    const float eye = clamp01((0.09f - length(n - Vec2{0.58f, 0.08f})) / soft + 0.5f);

    Rgb colour = baseColour(Fabric::Skin, point);
    colour = mix(colour, scale(kSkin, 0.82f), ear);
    colour = mix(colour, kEye, eye);
    colour = mix(colour, baseColour(Fabric::Hair, point), hair);
    return scale(colour, lighting(point.bulge));
}

} // namespace testinput
