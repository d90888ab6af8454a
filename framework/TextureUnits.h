#pragma once
// Texture units of the effect's main draw, its pre-pass and memory passes.
// The composed shader samples them by name; the numbers are fixed so every
// pass binds the same texture to the same unit.

#include "gltoolkit/GL.h"

enum MainDrawUnit : GLuint {
    unitInput = 0,
    unitMaskField = 1,
    unitMotionField = 3,
    unitPre = 4,
    unitPhysField = 5,
    unitRevealField = 6,
    unitState = 8,
    unitEcho0 = 9,
    unitInertiaField = 15,
    // The tile classes of the split main draw (MainTiles.h), which is made
    // only for effects that handle inertia themselves: inertiaField unread.
    unitMainTiles = 15,
};

// Units the framework never binds in the main draw: an effect's own inputs
// (FXBase::bindOwnInputs).
constexpr GLuint effectUnits[] = {2, 7, 13, 14};
