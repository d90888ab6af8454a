/*
 * Renders the reduced-size picture: prepare compiles the blit lazily and holds a pooled target at
 * the render size, the main draw writes into framebuffer(), and run samples that texture over the
 * quad.
 */
#include "framework/ScaledOutput.h"

#include "gltoolkit/ScopedBindings.h"

#include "PipelineShaders.h"

namespace fx {

void ScaledOutput::stop()
{
    blitProgram.Release();
    broken = false;
    releasePooledTarget(target);
}

bool ScaledOutput::prepare(Size size)
{
    // broken stops a failed compile from being retried every frame; stop clears it.
    if (!blitProgram.IsReady() && !broken &&
        !blitProgram.Compile(pipeline_shaders::Fullscreen_vert, pipeline_shaders::Blit_frag))
        broken = true;
    return blitProgram.IsReady() && acquirePooledTarget(target, size.width, size.height);
}

void ScaledOutput::run(const FrameContext& frame)
{
    ffglex::ScopedProgramUse useProgram(blitProgram.GetProgramId());
    ffglex::ScopedTextureUnits units;
    units.Bind(0, target.textureId());
    blitProgram.SetUniformInt("src", 0);
    frame.quad->Draw();
}

} // namespace fx
