#pragma once
// The input stabiliser: a temporally smoothed copy of the host's input at
// the stabilised size, which every later stage reads as the frame source
// while it runs. It runs while edge smoothing or the motion reveal asks for
// it; the reveal trail also reads its previous copy.

#include "framework/FrameContext.h"
#include "framework/RenderSizes.h"
#include "framework/StageTargets.h"
#include "framework/TileSplit.h"
#include "gltoolkit/ShaderProgram.h"

namespace fx {

class Stabiliser {
public:
    bool start();
    void stop();

    // Smooths the input when `active`; returns the frame source for the
    // later stages: the stabilised copy, or the host's input when the stage
    // is off or has no targets.
    GLuint run(const FrameContext& frame, bool active);

    // What this frame did, for the reveal trail.
    bool ran() const { return ranThisFrame; }
    // Its history began anew: it was just switched on or made its targets again.
    bool restarted() const { return restartedThisFrame; }
    // It made its targets again (new size, or a failed earlier try).
    bool remade() const { return remadeThisFrame; }
    // Still in its warm-up frames after this frame's step.
    bool warmingUp() const { return warm.warm() > 0.5f; }
    GLuint newest() const { return pair.newestTarget().GetTextureId(); }
    // When this frame's copy was drawn by tiles, its blocks (TileSplit.h):
    // the copy is transparent black wherever a block is 0. Otherwise 0.
    GLuint busyBlocks() const { return splitThisFrame ? split.blockTexture() : 0; }
    GLuint previous() const { return pair.olderTarget().GetTextureId(); }
    Size size() const { return targetSize; }

private:
    // The input is sampled as TileSplit's classes assume: one level, edges
    // clamped, channels in place.
    static bool plainSampling(GLuint texture);

    ffglex::ShaderProgram program;
    // The same program shaded only where the input or the last copy has
    // alpha (TileSplit.h): elsewhere it writes transparent black.
    ffglex::ShaderProgram tiledProgram;
    TileSplit split;
    TargetPair pair;
    Size targetSize;
    WarmUp warm{2};
    bool wasActive = false;
    bool ranThisFrame = false;
    bool splitThisFrame = false;
    bool restartedThisFrame = false;
    bool remadeThisFrame = false;
};

} // namespace fx
