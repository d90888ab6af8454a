// Motion history at the field size.

#include "framework/FXBase.h"

#include "framework/MotionDecay.h"

#include <algorithm>
#include <cmath>


void FXBase::runMotionPass(const FrameContext& frame, GLuint source)
{
    const float sens = paramValue("Motion_Sens", 0.5f);
    // Motion_Decay is the retention per 1/60 s. At a step of 1/30 s, a value of 0.9 becomes 0.81.
    const float decay = fx::motionDecayFor(paramValue("Motion_Decay", 0.9f), clock.step());
    fx::markStagePart(fx::partMotion);
    {
        ffglex::ScopedProgramUse useProgram(motionProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(0, source);
        // The pass reads the newest history and writes the older target, then flips. motionWarm
        // counts the frames since the targets were remade.
        units.Bind(1, motionPair.newestTarget().GetTextureId());
        motionProgram.SetUniformInt("inputTexture", 0);
        motionProgram.SetUniformInt("prevTex", 1);
        motionProgram.SetUniform("maxUV", frame.maxU, frame.maxV);
        // The texel width comes from the fixed field width, while the height comes from this
        // frame's field height.
        motionProgram.SetUniform("fieldTexel", 1.0f / fx::fieldWidth, 1.0f / static_cast<float>(frame.fieldHeight));
        motionProgram.SetUniform("sens", sens);
        motionProgram.SetUniform("decay", decay);
        motionProgram.SetUniform("warm", motionWarm.warm());
        drawInto(motionPair.olderTarget());
    }
    motionPair.flip();
    motionWarm.step();
}
