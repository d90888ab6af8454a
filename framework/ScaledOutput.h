#pragma once
// The reduced-size picture of a render scale below 1: the effect's main draw
// goes into a pooled target at the render size, and a blit scales it up into
// the host's framebuffer.

#include "framework/FrameContext.h"
#include "framework/RenderSizes.h"
#include "framework/RenderTargetPool.h"
#include "gltoolkit/ShaderProgram.h"

namespace fx {

class ScaledOutput {
public:
    // Its program is made on the first frame that needs it.
    void stop();

    // A target at `size` to draw into; false when there is none (the main
    // draw then goes to the host's framebuffer at full size).
    bool prepare(Size size);
    GLuint framebuffer() const { return target.framebufferId(); }

    // Scales the picture up over the host's output viewport.
    void run(const FrameContext& frame);

private:
    ffglex::ShaderProgram blitProgram;
    bool broken = false;
    PooledTargetHandle target;
};

} // namespace fx
