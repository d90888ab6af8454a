// Body physics: flow velocity and the inertial spring at the field size, and
// the once-per-frame low-pass of the displacement for large outputs. A small
// pass first takes the tracked signal's gradient and time difference once per
// field texel; one draw then writes both the spring pair and the physics
// pair, which come from the same computation.

#include "framework/FXBase.h"

#include <algorithm>

// The physics pair and springTargets share one newest index, so reading slot newest and writing
// slot 1 - newest keeps history and output apart for both pairs at once.
void FXBase::runPhysicsPasses(const FrameContext& frame)
{
    fx::markStagePart(fx::partPhysics);
    const int newest = physicsPair.newest;
    const GLuint field = fieldPair.newestTarget().GetTextureId();
    const float texelWidth = 1.0f / fx::fieldWidth;
    // Only the height varies; the width is fixed at fx::fieldWidth.
    const float texelHeight = 1.0f / static_cast<float>(frame.fieldHeight);
    {
        ffglex::ScopedProgramUse useProgram(physicsGradientProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(0, field);
        units.Bind(1, springTargets[newest].GetTextureId());
        physicsGradientProgram.SetUniformInt("fieldTex", 0);
        physicsGradientProgram.SetUniformInt("physVTex", 1);
        physicsGradientProgram.SetUniform("fieldTexel", texelWidth, texelHeight);
        physicsGradientProgram.SetUniform("dt", clock.step());
        physicsGradientProgram.SetUniform("margin", static_cast<float>(fx::physicsGradientMargin));
        // The gradient target reaches margin texels past each field edge, so the second pass takes
        // its texel size from that target, not from the field.
        drawInto(physicsGradient);
    }
    {
        ffglex::ScopedProgramUse useProgram(physicsProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(0, field);
        units.Bind(1, physicsPair.targets[newest].GetTextureId());
        units.Bind(2, springTargets[newest].GetTextureId());
        units.Bind(3, physicsGradient.GetTextureId());
        physicsProgram.SetUniformInt("fieldTex", 0);
        physicsProgram.SetUniformInt("physTex", 1);
        physicsProgram.SetUniformInt("physVTex", 2);
        physicsProgram.SetUniformInt("gradTex", 3);
        physicsProgram.SetUniform("fieldTexel", texelWidth, texelHeight);
        physicsProgram.SetUniform("gradTexel", 1.0f / static_cast<float>(physicsGradient.GetWidth()),
                                  1.0f / static_cast<float>(physicsGradient.GetHeight()));
        physicsProgram.SetUniform("gradMargin", static_cast<float>(fx::physicsGradientMargin));
        physicsProgram.SetUniform("dt", clock.step());
        // After a restart of physicsWarm (counter 2), warm is 0 on the next two frames and 1 from
        // the third on.
        physicsProgram.SetUniform("warm", physicsWarm.warm());
        physicsProgram.SetUniform("inertia", paramValue("Inertia", 1.0f));
        // One framebuffer holds both the spring and physics slots of the older index, so the
        // single draw writes both pairs.
        const ffglex::PairFramebuffer& both = physicsFramebuffers[1 - newest];
        ffglex::ScopedFramebufferBinding binding(both.GetFramebufferId());
        both.ApplyViewport();
        quad.Draw();
    }

    // One flip advances both pairs through their shared index; the warm step follows so the next
    // frame's warm value counts this frame.
    physicsPair.flip();
    physicsWarm.step();
}

// Reads the physics pair's newest slot, so it must run after runPhysicsPasses has flipped.
void FXBase::runInertiaPass(const FrameContext& frame)
{
    fx::markStagePart(fx::partInertia);
    ffglex::ScopedProgramUse useProgram(inertiaProgram.GetProgramId());
    ffglex::ScopedTextureUnits units;
    units.Bind(0, physicsPair.newestTarget().GetTextureId());
    inertiaProgram.SetUniformInt("physTex", 0);
    // Width is floored at 1 to keep the division finite. Example: 1920 x 1080 gives an aspYX of
    // 0.5625.
    const float width = static_cast<float>(std::max(frame.outputViewport[2], 1));
    inertiaProgram.SetUniform("aspYX", static_cast<float>(frame.outputViewport[3]) / width);
    drawInto(inertiaTarget);
}
