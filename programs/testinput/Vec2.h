#pragma once
// A small 2D vector for the test-input drawing code.

#include <cmath>

namespace testinput {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
};

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
inline float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline float cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
inline float length(Vec2 a) { return std::sqrt(dot(a, a)); }

// The unit vector at `radians` from straight down, turning towards +x:
// limbs hang along it, so an angle of 0 is a limb hanging straight.
inline Vec2 hangingDirection(float radians) { return {std::sin(radians), -std::cos(radians)}; }

} // namespace testinput
