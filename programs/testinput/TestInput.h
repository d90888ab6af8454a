#pragma once
// The built-in test input: a stylised person walking over a transparent
// background, drawn on the CPU so tools and tests need no camera footage.

#include <cstdint>
#include <vector>

namespace testinput {

enum class PerformerMotion {
    // Walks left to right across the frame at about one stride per second,
    // leaving on the right and coming back in on the left.
    Walk,
    // Walks in from the left, stops suddenly in the middle of the frame at
    // kStopSeconds and stands still from kStopSeconds + kSettleSeconds on:
    // a jolt for the body physics, then a still body.
    WalkThenStop,
};

// A point in pixels, y up from the bottom edge of the frame.
struct PixelPoint {
    float x = 0.0f;
    float y = 0.0f;
};

class PerformerClip {
public:
    static constexpr double kStopSeconds = 1.5;
    static constexpr double kSettleSeconds = 0.2;

    explicit PerformerClip(PerformerMotion motion = PerformerMotion::Walk) : motion_(motion) {}

    PerformerMotion motion() const { return motion_; }

    // The picture at `seconds`: width x height RGBA8, premultiplied alpha,
    // rows bottom-up as a GL texture is uploaded. The figure is opaque with
    // soft 1-2 pixel edges and stands about 72 % of the frame height; the
    // rest is transparent black. The same time always gives the same bytes.
    // Empty when a size is not positive.
    std::vector<uint8_t> frame(int width, int height, double seconds) const;

    // The middle of the torso at `seconds`, well inside the opaque body (it
    // may lie outside the frame while the figure is walking in or out).
    PixelPoint torsoCentre(int width, int height, double seconds) const;

private:
    PerformerMotion motion_;
};

} // namespace testinput
