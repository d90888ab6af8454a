#include "framework/MaskField.h"

#include "framework/PassTimes.h"

#include "PipelineShaders.h"

namespace fx {

bool MaskField::start()
{
    const char* vertex = pipeline_shaders::Fullscreen_vert;
    return maskProgram.Compile(vertex, pipeline_shaders::Mask_frag) &&
           blurProgram.Compile(vertex, pipeline_shaders::Blur_frag) &&
           smoothProgram.Compile(vertex, pipeline_shaders::FieldSmooth_frag);
}

void MaskField::stop()
{
    maskProgram.Release();
    blurProgram.Release();
    smoothProgram.Release();
    maskTarget.Release();
    blurTarget.Release();
    fieldPair.release();
}

bool MaskField::resize(Size size)
{
    const auto w = static_cast<GLuint>(size.width);
    const auto h = static_cast<GLuint>(size.height);
    for (ffglex::RenderTarget* target : {&maskTarget, &blurTarget, &fieldPair.targets[0], &fieldPair.targets[1]}) {
        target->Release();
        if (!target->Create(w, h, GL_RGBA16F))
            return false;
    }
    warm.restart();
    return true;
}

void MaskField::run(const FrameContext& frame, GLuint source, bool smoothing)
{
    const ffglex::FullScreenQuad& quad = *frame.quad;
    markStagePart(partMask);
    {
        ffglex::ScopedProgramUse useProgram(maskProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(0, source);
        maskProgram.SetUniformInt("inputTexture", 0);
        maskProgram.SetUniform("maxUV", frame.maxU, frame.maxV);
        maskProgram.SetUniform("fieldTexel", frame.fieldTexelWidth(), frame.fieldTexelHeight());
        maskProgram.SetUniform("maskMode", frame.maskMode);
        maskProgram.SetUniform("lumaKey", frame.lumaKey);
        drawInto(quad, maskTarget);
    }
    markStagePart(partBlur);
    {
        ffglex::ScopedProgramUse useProgram(blurProgram.GetProgramId());
        blurProgram.SetUniformInt("src", 0);
        {
            ffglex::ScopedTextureUnits units;
            units.Bind(0, maskTarget.GetTextureId());
            blurProgram.SetUniform("dir", frame.fieldTexelWidth(), 0.0f);
            blurProgram.SetUniform("passIndex", 0.0f);
            drawInto(quad, blurTarget);
        }
        {
            ffglex::ScopedTextureUnits units;
            units.Bind(0, blurTarget.GetTextureId());
            blurProgram.SetUniform("dir", 0.0f, frame.fieldTexelHeight());
            blurProgram.SetUniform("passIndex", 1.0f);
            drawInto(quad, maskTarget);
        }
    }
    markStagePart(partSmooth);
    {
        ffglex::ScopedProgramUse useProgram(smoothProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(0, maskTarget.GetTextureId());
        units.Bind(1, fieldPair.newestTarget().GetTextureId());
        smoothProgram.SetUniformInt("curTex", 0);
        smoothProgram.SetUniformInt("prevTex", 1);
        smoothProgram.SetUniform("amin", smoothing ? static_cast<float>(1.0 - frame.followFactor) : 1.0f);
        smoothProgram.SetUniform("warm", warm.warm());
        drawInto(quad, fieldPair.olderTarget());
    }
    fieldPair.flip();
    warm.step();
}

} // namespace fx
