#include "framework/Stabiliser.h"

#include "framework/PassTimes.h"

#include "PipelineShaders.h"

namespace fx {

bool Stabiliser::start()
{
    return program.Compile(pipeline_shaders::Fullscreen_vert, pipeline_shaders::Stabilise_frag);
}

void Stabiliser::stop()
{
    program.Release();
    pair.release();
    targetSize = {};
    wasActive = false;
}

GLuint Stabiliser::run(const FrameContext& frame, bool active)
{
    ranThisFrame = false;
    restartedThisFrame = false;
    remadeThisFrame = false;
    if (!active) {
        wasActive = false;
        return frame.input->Handle;
    }
    if (!wasActive) {
        warm.restart();
        restartedThisFrame = true;
    }
    wasActive = true;

    const Size size = stabSize(frame.input->HardwareWidth, frame.input->HardwareHeight, frame.renderScale,
                               frame.renderSize);
    if (size != targetSize || !pair.bothExist()) {
        pair.release();
        const auto w = static_cast<GLuint>(size.width);
        const auto h = static_cast<GLuint>(size.height);
        // New targets start transparent: during the pass-through frames the
        // colour of faded pixels is read from them.
        if (pair.targets[0].Create(w, h, GL_RGBA8) && pair.targets[1].Create(w, h, GL_RGBA8)) {
            pair.targets[0].Clear();
            pair.targets[1].Clear();
        }
        targetSize = size;
        warm.restart();
        restartedThisFrame = true;
        remadeThisFrame = true;
        if (!pair.bothExist())
            return frame.input->Handle;
    }

    markStagePart(partStabilise);
    {
        ffglex::ScopedProgramUse useProgram(program.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(0, frame.input->Handle);
        units.Bind(1, pair.newestTarget().GetTextureId());
        program.SetUniformInt("inputTexture", 0);
        program.SetUniformInt("prevTex", 1);
        program.SetUniform("amin", static_cast<float>(1.0 - frame.followFactor));
        program.SetUniform("warm", warm.warm());
        drawInto(*frame.quad, pair.olderTarget());
    }
    pair.flip();
    warm.step();
    ranThisFrame = true;
    return pair.newestTarget().GetTextureId();
}

} // namespace fx
