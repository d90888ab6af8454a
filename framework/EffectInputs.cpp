/*
 * Binds the inputs every effect program shares on the fixed units of TextureUnits.h: the frame
 * source, the mask field, the optional motion field, the displacement and the beat clock, plus the
 * source's UV extent and the field's texel size.
 */
#include "framework/EffectInputs.h"

#include "framework/TextureUnits.h"

namespace fx {

void bindEffectInputs(ffglex::ShaderProgram& program, ffglex::ScopedTextureUnits& units, const FrameContext& frame,
                      const EffectInputs& inputs)
{
    units.Bind(unitInput, inputs.source);
    program.SetUniformInt("inputTexture", unitInput);
    program.SetUniform("maxUV", frame.maxU, frame.maxV);
    program.SetUniform("fieldTexel", frame.fieldTexelWidth(), frame.fieldTexelHeight());
    units.Bind(unitMaskField, inputs.field);
    program.SetUniformInt("maskField", unitMaskField);
    program.SetUniform("beatClock", inputs.beatClock);
    // Only the motion field may be absent (0 without a motion pass), so its unit and sampler are
    // set only when it exists; the other inputs are bound even when 0.
    if (inputs.motion != 0) {
        units.Bind(unitMotionField, inputs.motion);
        program.SetUniformInt("motionField", unitMotionField);
    }
    units.Bind(unitPhysField, inputs.displacement);
    program.SetUniformInt("physField", unitPhysField);
}

} // namespace fx
