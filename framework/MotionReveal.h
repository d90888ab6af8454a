#pragma once
// The motion reveal's trail: where the stabilised input changed lately, at
// the stabilised size, fading by the motion decay. It reads the stabiliser's
// newest and previous copies; the effect's main draw reads the trail.

#include "framework/FrameContext.h"
#include "framework/StageTargets.h"
#include "gltoolkit/ShaderProgram.h"

namespace fx {

class Stabiliser;

class MotionReveal {
public:
    // Its program is made on the first frame that wants it.
    void stop();

    // Follows the stabiliser every frame; draws the trail when `wanted` and
    // the stabiliser ran. `sensitivity` and `decay` are per frame.
    void run(const FrameContext& frame, const Stabiliser& stabiliser, bool wanted, float sensitivity, float decay);

    // The trail, or 0 while there is none.
    GLuint trail() const { return pair.newestTarget().GetTextureId(); }

private:
    bool prepare(Size size);

    ffglex::ShaderProgram program;
    bool broken = false;
    TargetPair pair;
    WarmUp warm{2};
    bool wasWanted = false;
};

} // namespace fx
