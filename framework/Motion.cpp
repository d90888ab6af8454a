// Motion history at the field size and the full-resolution motion trail
// behind the framework's motion reveal.

#include "framework/FXBase.h"

#include "PipelineShaders.h"

#include <algorithm>
#include <cmath>

namespace {
// Retention per 1/60 s, applied for the frame's actual step.
float decayFor(float motionDecay, float frameStep)
{
    const float clamped = std::clamp(motionDecay, 0.0f, 0.999f);
    return static_cast<float>(std::pow(static_cast<double>(clamped), static_cast<double>(60.0f * frameStep)));
}
} // namespace

void FXBase::runMotionPass(const FrameContext& frame)
{
    const float sens = paramValue("Motion_Sens", 0.5f);
    const float decay = decayFor(paramValue("Motion_Decay", 0.9f), frameStep);
    fx::markStagePart(fx::partMotion);
    {
        ffglex::ScopedProgramUse useProgram(motionProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(0, frame.frameSource);
        units.Bind(1, motionPair.newestTarget().GetTextureId());
        motionProgram.SetUniformInt("inputTexture", 0);
        motionProgram.SetUniformInt("prevTex", 1);
        motionProgram.SetUniform("maxUV", frame.maxU, frame.maxV);
        motionProgram.SetUniform("fieldTexel", 1.0f / fx::fieldWidth, 1.0f / static_cast<float>(frame.fieldHeight));
        motionProgram.SetUniform("sens", sens);
        motionProgram.SetUniform("decay", decay);
        motionProgram.SetUniform("warm", motionWarm.warm());
        drawInto(motionPair.olderTarget());
    }
    motionPair.flip();
    motionWarm.step();
}

bool FXBase::prepareReveal(const FrameContext&)
{
    if (!revealProgram.IsReady() && !revealBroken &&
        !revealProgram.Compile(pipeline_shaders::Fullscreen_vert, pipeline_shaders::Reveal_frag))
        revealBroken = true;
    if (!revealProgram.IsReady() || !motionReveal)
        return false;
    if (!revealPair.targets[0].Exists()) {
        const auto w = static_cast<GLuint>(stabSize.width);
        const auto h = static_cast<GLuint>(stabSize.height);
        revealPair.release();
        if (!revealPair.targets[0].Create(w, h, GL_RGBA8) || !revealPair.targets[1].Create(w, h, GL_RGBA8)) {
            revealPair.release();
            return false;
        }
        // The first frames read the trail as history: it starts empty.
        revealPair.targets[0].Clear();
        revealPair.targets[1].Clear();
        revealWarm.restart();
    }
    return revealPair.bothExist();
}

void FXBase::runRevealPass(const FrameContext&)
{
    const float sens = paramValue("Motion_Sens", 0.6f);
    const float decay = decayFor(paramValue("Motion_Decay", 0.92f), frameStep);
    fx::markStagePart(fx::partReveal);
    {
        ffglex::ScopedProgramUse useProgram(revealProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(0, stabPair.newestTarget().GetTextureId());
        units.Bind(1, stabPair.olderTarget().GetTextureId());
        units.Bind(2, revealPair.newestTarget().GetTextureId());
        revealProgram.SetUniformInt("curTex", 0);
        revealProgram.SetUniformInt("prevTex", 1);
        revealProgram.SetUniformInt("histTex", 2);
        revealProgram.SetUniform("texel", 1.0f / static_cast<float>(stabSize.width),
                                 1.0f / static_cast<float>(stabSize.height));
        revealProgram.SetUniform("thr", 0.14f - 0.11f * sens);
        revealProgram.SetUniform("decay", decay);
        revealProgram.SetUniform("warm", revealWarm.warm() > 0.5f && stabWarm.warm() > 0.5f ? 1.0f : 0.0f);
        drawInto(revealPair.olderTarget());
    }
    revealPair.flip();
    revealWarm.step();
}
