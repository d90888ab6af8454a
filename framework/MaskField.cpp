// The mask-field passes: coverage, two-kernel blur and temporal smoothing.

#include "framework/FXBase.h"

#include "gltoolkit/ScopedBindings.h"

void FXBase::runFieldPasses(const FrameContext& frame, GLuint source)
{
    fx::markStagePart(fx::partMask);
    {
        ffglex::ScopedProgramUse useProgram(maskProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(0, source);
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
