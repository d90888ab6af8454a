#pragma once
// Motion history at the field size: where the frame source changed lately,
// fading by the motion decay. Effects and the debris read it as their motion
// field; it runs only for effects that take the framework's motion params.

#include "framework/FrameContext.h"
#include "framework/RenderSizes.h"
#include "framework/StageTargets.h"
#include "gltoolkit/ShaderProgram.h"

namespace fx {

class MotionField {
public:
    bool start();
    void stop();
    // Makes the targets for a new field size; the history starts empty.
    bool resize(Size size);

    // `sensitivity` and `decay` are per frame.
    void run(const FrameContext& frame, GLuint source, float sensitivity, float decay);

    GLuint motion() const { return pair.newestTarget().GetTextureId(); }

private:
    ffglex::ShaderProgram program;
    TargetPair pair;
    WarmUp warm{0};
};

} // namespace fx
