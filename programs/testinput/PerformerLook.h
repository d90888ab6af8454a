#pragma once
// What the performer is made of: skin, hair, a striped shirt, jeans and shoes,
// with a little fabric texture and a soft light from the upper left, so the
// body has inner structure in luminance and not only an outline.

#include "testinput/CapsuleRaster.h"
#include "testinput/Vec2.h"

namespace testinput {

enum class Fabric { Skin, Hair, Shirt, Denim, Belt, Shoe };

// A point on a body part, in figure units (the figure is 1 tall) so the
// texture is the same at every frame size and moves with the part.
struct SurfacePoint {
    float along = 0.0f;      // along the part's axis
    float across = 0.0f;     // across it, signed
    Vec2 bulge;              // screen part of the rounded surface's normal
    float pixelSize = 0.0f;  // figure units per pixel, to fade detail too fine to show
};

// The lit colour of a fabric; `shade` darkens the far side of the body.
Rgb fabricColour(Fabric fabric, const SurfacePoint& point, float shade);

// The head: face, ear and eye on the front, hair over the top and back.
// `offset` is from the centre of a head of `radius`, figure units, facing +x.
Rgb headColour(Vec2 offset, float radius, const SurfacePoint& point);

Rgb mix(Rgb a, Rgb b, float t);

} // namespace testinput
