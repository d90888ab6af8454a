#pragma once
// Body physics at the field size: the flow velocity of the mask field and an
// inertial spring that lags behind the body, and for large outputs a
// once-per-frame low-pass of the spring's displacement. A small pass first
// takes the field's gradient and time difference once per texel; one draw
// then writes both the spring pair and the displacement pair. Both are drawn
// only over the tiles near the body and its history (TileSplit.h).

#include "framework/FrameContext.h"
#include "framework/RenderSizes.h"
#include "framework/StageTargets.h"
#include "framework/TileSplit.h"
#include "gltoolkit/PairFramebuffer.h"
#include "gltoolkit/ShaderProgram.h"

namespace fx {

class BodyPhysics {
public:
    // `withInertiaField`: the effect leaves inertia to the framework, so
    // large outputs get the low-pass.
    bool start(bool withInertiaField);
    void stop();
    // Makes the targets for a new field size; the body starts at rest.
    bool resize(Size size);

    // One step of `frameStep` seconds following `field`.
    void run(const FrameContext& frame, GLuint field, float frameStep, float inertia);
    // The low-pass of the displacement, for outputs above four million pixels.
    void runInertiaField(const FrameContext& frame);

    // Velocity (rg) and spring displacement (ba).
    GLuint displacement() const { return physicsPair.newestTarget().GetTextureId(); }
    // The low-passed displacement, or 0 without one.
    GLuint inertiaField() const { return inertiaTarget.GetTextureId(); }

private:
    // How far the physics reaches, in TileSplit's blocks (PhysicsTiles.frag).
    static constexpr int physicsReachBlocks = 1;

    bool inertiaFieldWanted = false;
    ffglex::ShaderProgram physicsProgram;
    ffglex::ShaderProgram tiledPhysicsProgram;
    TileSplit split;
    ffglex::ShaderProgram gradientProgram;
    ffglex::ShaderProgram tiledGradientProgram;
    ffglex::ShaderProgram inertiaProgram;
    TargetPair physicsPair; // shares its index with springTargets
    ffglex::RenderTarget springTargets[2];
    // Draws spring target k and physics target k in one pass.
    ffglex::PairFramebuffer physicsFramebuffers[2];
    // This frame's signal gradient and time difference per field texel (float).
    ffglex::RenderTarget gradient;
    ffglex::RenderTarget inertiaTarget;
    WarmUp warm{0};
};

} // namespace fx
