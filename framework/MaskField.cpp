// The "stab" stage (input stabilisation, and the reveal pass it hosts) and
// the mask-field passes: coverage, two-kernel blur and temporal smoothing.

#include "framework/FXBase.h"

#include "gltoolkit/ScopedBindings.h"

void FXBase::runStabStage(FrameContext& frame)
{
    const bool stabilise = optionIndex("Scope", 1) == 1 && paramValue("Edge_Smooth", 0.8f) > 0.001f;
    if (!stabilise && !frame.revealWanted) {
        stabWasActive = false;
        revealWasActive = false;
        return;
    }
    if (!stabWasActive) {
        stabWarm.restart();
        revealWarm.restart();
    }
    if (frame.revealWanted && !revealWasActive)
        revealWarm.restart();
    stabWasActive = true;
    revealWasActive = frame.revealWanted;

    const fx::Size size =
        fx::stabSize(frame.input->HardwareWidth, frame.input->HardwareHeight, frame.renderScale, frame.renderSize);
    if (size != stabSize || !stabPair.bothExist()) {
        stabPair.release();
        const auto w = static_cast<GLuint>(size.width);
        const auto h = static_cast<GLuint>(size.height);
        // New targets start transparent: during the pass-through frames the
        // colour of faded pixels is read from them.
        if (stabPair.targets[0].Create(w, h, GL_RGBA8) && stabPair.targets[1].Create(w, h, GL_RGBA8)) {
            stabPair.targets[0].Clear();
            stabPair.targets[1].Clear();
        }
        revealPair.release();
        stabSize = size;
        stabWarm.restart();
        revealWarm.restart();
        if (!stabPair.bothExist())
            return;
    }

    const bool revealRuns = frame.revealWanted && prepareReveal(frame);

    fx::markStagePart(fx::partStabilise);
    {
        ffglex::ScopedProgramUse useProgram(stabiliseProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(0, frame.input->Handle);
        units.Bind(1, stabPair.newestTarget().GetTextureId());
        stabiliseProgram.SetUniformInt("inputTexture", 0);
        stabiliseProgram.SetUniformInt("prevTex", 1);
        stabiliseProgram.SetUniform("amin", static_cast<float>(1.0 - frame.followFactor));
        stabiliseProgram.SetUniform("warm", stabWarm.warm());
        drawInto(stabPair.olderTarget());
    }
    stabPair.flip();
    stabWarm.step();
    frame.frameSource = stabPair.newestTarget().GetTextureId();

    if (revealRuns)
        runRevealPass(frame);
}

void FXBase::runFieldPasses(const FrameContext& frame)
{
    fx::markStagePart(fx::partMask);
    {
        ffglex::ScopedProgramUse useProgram(maskProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(0, frame.frameSource);
        maskProgram.SetUniformInt("inputTexture", 0);
        maskProgram.SetUniform("maxUV", frame.maxU, frame.maxV);
        maskProgram.SetUniform("fieldTexel", 1.0f / fx::fieldWidth, 1.0f / static_cast<float>(frame.fieldHeight));
        maskProgram.SetUniform("maskMode", frame.maskMode);
        maskProgram.SetUniform("lumaKey", frame.lumaKey);
        drawInto(maskTarget);
    }
    fx::markStagePart(fx::partBlur);
    {
        ffglex::ScopedProgramUse useProgram(blurProgram.GetProgramId());
        blurProgram.SetUniformInt("src", 0);
        {
            ffglex::ScopedTextureUnits units;
            units.Bind(0, maskTarget.GetTextureId());
            blurProgram.SetUniform("dir", 1.0f / fx::fieldWidth, 0.0f);
            blurProgram.SetUniform("passIndex", 0.0f);
            drawInto(blurTarget);
        }
        {
            ffglex::ScopedTextureUnits units;
            units.Bind(0, blurTarget.GetTextureId());
            blurProgram.SetUniform("dir", 0.0f, 1.0f / static_cast<float>(frame.fieldHeight));
            blurProgram.SetUniform("passIndex", 1.0f);
            drawInto(maskTarget);
        }
    }
    fx::markStagePart(fx::partSmooth);
    {
        ffglex::ScopedProgramUse useProgram(fieldSmoothProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(0, maskTarget.GetTextureId());
        units.Bind(1, fieldPair.newestTarget().GetTextureId());
        fieldSmoothProgram.SetUniformInt("curTex", 0);
        fieldSmoothProgram.SetUniformInt("prevTex", 1);
        const bool smoothing = paramValue("Edge_Smooth", 0.8f) > 0.001f;
        fieldSmoothProgram.SetUniform("amin", smoothing ? static_cast<float>(1.0 - frame.followFactor) : 1.0f);
        fieldSmoothProgram.SetUniform("warm", fieldWarm.warm());
        drawInto(fieldPair.olderTarget());
    }
    fieldPair.flip();
    fieldWarm.step();
}
