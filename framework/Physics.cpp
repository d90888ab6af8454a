// Body physics: flow velocity and the inertial spring at the field size, and
// the once-per-frame low-pass of the displacement for large outputs. One draw
// writes both the spring pair and the physics pair, which come from the same
// computation.

#include "framework/FXBase.h"

#include <algorithm>

void FXBase::runPhysicsPasses(const FrameContext& frame)
{
    fx::markStagePart(fx::partPhysics);
    const int newest = physicsPair.newest;
    ffglex::ScopedProgramUse useProgram(physicsProgram.GetProgramId());
    ffglex::ScopedTextureUnits units;
    units.Bind(0, fieldPair.newestTarget().GetTextureId());
    units.Bind(1, physicsPair.targets[newest].GetTextureId());
    units.Bind(2, springTargets[newest].GetTextureId());
    physicsProgram.SetUniformInt("fieldTex", 0);
    physicsProgram.SetUniformInt("physTex", 1);
    physicsProgram.SetUniformInt("physVTex", 2);
    physicsProgram.SetUniform("fieldTexel", 1.0f / fx::fieldWidth, 1.0f / static_cast<float>(frame.fieldHeight));
    physicsProgram.SetUniform("dt", frameStep);
    physicsProgram.SetUniform("warm", physicsWarm.warm());
    physicsProgram.SetUniform("inertia", paramValue("Inertia", 1.0f));
    {
        const ffglex::PairFramebuffer& both = physicsFramebuffers[1 - newest];
        ffglex::ScopedFramebufferBinding binding(both.GetFramebufferId());
        both.ApplyViewport();
        quad.Draw();
    }

    physicsPair.flip();
    physicsWarm.step();
}

void FXBase::runInertiaPass(const FrameContext& frame)
{
    fx::markStagePart(fx::partInertia);
    ffglex::ScopedProgramUse useProgram(inertiaProgram.GetProgramId());
    ffglex::ScopedTextureUnits units;
    units.Bind(0, physicsPair.newestTarget().GetTextureId());
    inertiaProgram.SetUniformInt("physTex", 0);
    const float width = static_cast<float>(std::max(frame.outputViewport[2], 1));
    inertiaProgram.SetUniform("aspYX", static_cast<float>(frame.outputViewport[3]) / width);
    drawInto(inertiaTarget);
}
