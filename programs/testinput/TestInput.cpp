/*
 * Renders PerformerClip frames and torso positions on the CPU. gaitAt turns the time into a stride
 * phase and a distance walked, and skeletonAt turns that into joints in figure units. placementAt
 * then scales figure units to pixels and places the figure's origin in the frame. FigureDrawer
 * paints tapered capsules into a zero-filled RGBA buffer, far side first. torsoCentre runs the
 * same three steps as frame, so for the same size and time it points into the figure that frame
 * draws.
 */
#include "testinput/TestInput.h"

#include "testinput/CapsuleRaster.h"
#include "testinput/PerformerLook.h"
#include "testinput/PerformerSkeleton.h"

#include <algorithm>
#include <cmath>

namespace testinput {

namespace {

// At a frame height of 1080 the figure gets 0.72 × 1080 = 777.6 pixels per figure unit, and its
// ground line sits 108 pixels above the bottom row.
constexpr float kFigureHeightOfFrame = 0.72f;
constexpr float kGroundHeightOfFrame = 0.1f;
// Walk starts with the figure this far across the frame, fully in view.
constexpr float kWalkStartOfFrameWidth = 0.3f;
// Half the figure's width with swinging limbs, figure units: how far past
// an edge it walks before it is gone.
constexpr float kFigureHalfWidth = 0.4f;
constexpr float kFarSideShade = 0.68f;

// Where the figure's origin (ground below the pelvis) is in the frame, and its
// size in pixels.
struct Placement {
    Vec2 origin;
    float pixelsPerUnit = 1.0f;
};

// WalkThenStop places the origin so that it reaches the middle of the frame exactly when
// gait.travelled reaches stoppedDistance(); before that it sits to the left by the distance still
// to walk. At 1920×1080, stoppedDistance() is 0.8 × 1.5 + 0.8 × 0.5 × 0.2 = 1.28, so at time 0 the
// origin is at 960 − 1.28 × 777.6 ≈ −35 pixels.
Placement placementAt(PerformerMotion motion, const Gait& gait, int width, int height) {
    Placement placement;
    placement.pixelsPerUnit = kFigureHeightOfFrame * static_cast<float>(height);
    placement.origin.y = kGroundHeightOfFrame * static_cast<float>(height);
    const float walked = gait.travelled * placement.pixelsPerUnit;
    if (motion == PerformerMotion::WalkThenStop) {
        const float stopX = 0.5f * static_cast<float>(width);
        placement.origin.x = stopX - (stoppedDistance() - gait.travelled) * placement.pixelsPerUnit;
        return placement;
    }
    // Walk loops over the frame width plus a margin on each side, so the figure is fully past the
    // right edge before it reappears fully past the left one. At 1920×1080 the margin is 311.04,
    // the loop 2542.08 and the start 887.04, so at time 0 the origin is at 576, which is 0.3 of
    // the width.
    const float margin = kFigureHalfWidth * placement.pixelsPerUnit;
    const float loop = static_cast<float>(width) + 2.0f * margin;
    const float start = kWalkStartOfFrameWidth * static_cast<float>(width) + margin;
    const float wrapped = std::fmod(start + walked, loop);
    // std::fmod keeps the sign of its first argument, so a negative sum, such as one from negative
    // seconds, is shifted up by one loop.
    placement.origin.x = (wrapped < 0.0f ? wrapped + loop : wrapped) - margin;
    return placement;
}

// Draws the skeleton's body parts in figure units onto the canvas.
class FigureDrawer {
public:
    // Holds a reference to the canvas, so the canvas must outlive the drawer. Edge width by frame
    // height: 720 rows give 1, 1620 give 1.5 and 2160 give 2.
    FigureDrawer(Canvas& canvas, const Placement& placement) : canvas_(canvas), placement_(placement) {
        // One pixel of soft edge at small sizes, two at 4K, as a keyer leaves.
        edgeWidth_ = std::clamp(static_cast<float>(canvas.height) / 1080.0f, 1.0f, 2.0f);
        pixelSize_ = 1.0f / placement.pixelsPerUnit;
    }

    // A part of one fabric; `sleeve` > 0 covers the first part of its length
    // with shirt, the rest with skin.
    void part(Vec2 a, Vec2 b, float radiusA, float radiusB, Fabric fabric, float shade, float sleeve = 0.0f) {
        const float unitsPerPixel = pixelSize_;
        const float sleeveLength = sleeve * length(b - a);
        draw(a, b, radiusA, radiusB, [=](const CapsuleHit& hit) {
            const SurfacePoint point = surfaceAt(hit);
            if (sleeve <= 0.0f)
                return fabricColour(fabric, point, shade);
            // This is a one-pixel ramp centred where the distance along the part equals the sleeve
            // length. Half a pixel short of that point is all shirt, the point itself is an even
            // mix, and half a pixel past it is all skin, which softens the cuff.
            const float onSkin = std::clamp((point.along - sleeveLength) / unitsPerPixel + 0.5f, 0.0f, 1.0f);
            return mix(fabricColour(Fabric::Shirt, point, shade), fabricColour(Fabric::Skin, point, shade), onSkin);
        });
    }

    // The pelvis: jeans with a belt along the top.
    void pelvis(Vec2 centre, float radius, float halfWidth) {
        const float unitsPerPixel = pixelSize_;
        draw(centre - Vec2{halfWidth, 0.0f}, centre + Vec2{halfWidth, 0.0f}, radius, radius, [=](const CapsuleHit& hit) {
            const SurfacePoint point = surfaceAt(hit);
            // The same one-pixel ramp runs across the part: points whose signed across value
            // passes 0.55 of the radius turn to belt.
            const float belt = std::clamp((point.across - 0.55f * radius) / unitsPerPixel + 0.5f, 0.0f, 1.0f);
            return mix(fabricColour(Fabric::Denim, point, 1.0f), fabricColour(Fabric::Belt, point, 1.0f), belt);
        });
    }

    // The head is a vertical capsule, 2 × kHeadStretch taller than it is wide. headColour gets the
    // offset from the head's centre, converted from pixels to figure units, rather than the
    // capsule's along and across.
    void head(Vec2 centre) {
        const Vec2 stretch{0.0f, body::kHeadStretch};
        const Vec2 centrePixels = toPixels(centre);
        const float unitsPerPixel = pixelSize_;
        draw(centre - stretch, centre + stretch, body::kHeadRadius, body::kHeadRadius, [=](const CapsuleHit& hit) {
            const Vec2 offset = (hit.point - centrePixels) * unitsPerPixel;
            return headColour(offset, body::kHeadRadius, surfaceAt(hit));
        });
    }

private:
    Vec2 toPixels(Vec2 figurePoint) const { return placement_.origin + figurePoint * placement_.pixelsPerUnit; }

    // Scales the hit's pixel measures to figure units so the fabric texture keeps its size at
    // every frame size; the bulge passes through as it is.
    SurfacePoint surfaceAt(const CapsuleHit& hit) const {
        SurfacePoint point;
        point.along = hit.along * pixelSize_;
        point.across = hit.across * pixelSize_;
        point.bulge = hit.bulge;
        point.pixelSize = pixelSize_;
        return point;
    }

    void draw(Vec2 a, Vec2 b, float radiusA, float radiusB, const CapsulePaint& paint) {
        const Capsule capsule{toPixels(a), toPixels(b), radiusA * placement_.pixelsPerUnit,
                              radiusB * placement_.pixelsPerUnit};
        drawCapsule(canvas_, capsule, edgeWidth_, paint);
    }

    Canvas& canvas_;
    Placement placement_;
    float edgeWidth_ = 1.0f;
    float pixelSize_ = 1.0f;
};

void drawArm(FigureDrawer& drawer, const Limb& arm, float shade) {
    drawer.part(arm.root, arm.joint, 0.036f, 0.028f, Fabric::Skin, shade, 0.5f);
    drawer.part(arm.joint, arm.end, 0.027f, 0.02f, Fabric::Skin, shade);
    drawer.part(arm.end, arm.tip, 0.021f, 0.016f, Fabric::Skin, shade);
}

// The shoe runs from the heel to the toe tip and ends at body::kFootRadius, the clearance
// skeletonAt leaves under the lower foot.
void drawLeg(FigureDrawer& drawer, const Limb& leg, Vec2 heel, float shade) {
    drawer.part(leg.root, leg.joint, 0.054f, 0.04f, Fabric::Denim, shade);
    drawer.part(leg.joint, leg.end, 0.039f, 0.028f, Fabric::Denim, shade);
    drawer.part(heel, leg.tip, 0.026f, body::kFootRadius, Fabric::Shoe, shade);
}

} // namespace

// Non-positive sizes return before anything is allocated. The zeroed buffer is transparent black
// wherever no part is painted.
std::vector<uint8_t> PerformerClip::frame(int width, int height, double seconds) const {
    if (width <= 0 || height <= 0)
        return {};
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
    Canvas canvas{width, height, pixels.data()};

    const Gait gait = gaitAt(motion_, seconds);
    const Skeleton s = skeletonAt(gait);
    FigureDrawer drawer(canvas, placementAt(motion_, gait, width, height));

    // Back to front: far arm and leg behind the body, near ones in front.
    drawArm(drawer, s.arms[0], kFarSideShade);
    drawLeg(drawer, s.legs[0], s.heels[0], kFarSideShade);
    drawLeg(drawer, s.legs[1], s.heels[1], 1.0f);
    drawer.part(s.pelvis + Vec2{0.0f, 0.02f}, s.chest, body::kWaistRadius, body::kChestRadius, Fabric::Shirt, 1.0f);
    drawer.pelvis(s.pelvis, body::kPelvisRadius, 0.008f);
    drawer.part(s.neck - Vec2{0.0f, 0.03f}, s.neck + Vec2{0.005f, 0.03f}, body::kNeckRadius, body::kNeckRadius,
                Fabric::Skin, 0.9f);
    drawer.head(s.headCentre);
    drawArm(drawer, s.arms[1], 1.0f);
    return pixels;
}

// The midpoint of pelvis and chest, placed as frame places it; nothing clamps it to the frame, and
// the sizes are not checked here.
PixelPoint PerformerClip::torsoCentre(int width, int height, double seconds) const {
    const Gait gait = gaitAt(motion_, seconds);
    const Skeleton s = skeletonAt(gait);
    const Placement placement = placementAt(motion_, gait, width, height);
    const Vec2 middle = (s.pelvis + s.chest) * 0.5f;
    const Vec2 pixels = placement.origin + middle * placement.pixelsPerUnit;
    return {pixels.x, pixels.y};
}

} // namespace testinput
