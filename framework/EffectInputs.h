#pragma once
// What the effect's own passes (its pre-pass, its memory pass and its main
// draw) sample from the framework's earlier stages, bound on the fixed units
// of TextureUnits.h under the names the composed shader uses.

#include "framework/FrameContext.h"
#include "gltoolkit/ScopedBindings.h"
#include "gltoolkit/ShaderProgram.h"

namespace fx {

struct EffectInputs {
    GLuint source = 0;       // the frame source: stabilised copy or the host's input
    GLuint field = 0;        // the mask field
    GLuint motion = 0;       // the motion field, or 0 without one
    GLuint displacement = 0; // body velocity and spring displacement
    float beatClock = 0.0f;
};

void bindEffectInputs(ffglex::ShaderProgram& program, ffglex::ScopedTextureUnits& units, const FrameContext& frame,
                      const EffectInputs& inputs);

} // namespace fx
