/*
 * Runs the motion shader once per frame over a pair of field-size RGBA16F targets. Each run
 * samples the frame source and the pair's newest target, draws into the older target, then flips
 * the pair, so motion() returns the newest target's texture. start compiles the program before
 * resize makes the targets, and stop releases both.
 */
#include "framework/MotionField.h"

#include "framework/PassTimes.h"

#include "PipelineShaders.h"

namespace fx {

bool MotionField::start()
{
    return program.Compile(pipeline_shaders::Fullscreen_vert, pipeline_shaders::Motion_frag);
}

void MotionField::stop()
{
    program.Release();
    pair.release();
}

bool MotionField::resize(Size size)
{
    const auto w = static_cast<GLuint>(size.width);
    const auto h = static_cast<GLuint>(size.height);
    for (ffglex::RenderTarget& target : pair.targets) {
        target.Release();
        if (!target.Create(w, h, GL_RGBA16F))
            return false;
    }
    // Both targets are cleared so the first runs read an empty history, and warm.restart() starts
    // the shader's warm value over for the new size.
    pair.targets[0].Clear();
    pair.targets[1].Clear();
    warm.restart();
    return true;
}

void MotionField::run(const FrameContext& frame, GLuint source, float sensitivity, float decay)
{
    markStagePart(partMotion);
    {
        ffglex::ScopedProgramUse useProgram(program.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(0, source);
        // The history texture is read on unit 1 while the draw goes to the other target of the
        // pair.
        units.Bind(1, pair.newestTarget().GetTextureId());
        program.SetUniformInt("inputTexture", 0);
        program.SetUniformInt("prevTex", 1);
        program.SetUniform("maxUV", frame.maxU, frame.maxV);
        program.SetUniform("fieldTexel", frame.fieldTexelWidth(), frame.fieldTexelHeight());
        program.SetUniform("sens", sensitivity);
        program.SetUniform("decay", decay);
        program.SetUniform("warm", warm.warm());
        drawInto(*frame.quad, pair.olderTarget());
    }
    pair.flip();
    warm.step();
}

} // namespace fx
