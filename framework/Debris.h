#pragma once
// Debris particles: the GPU state of 96 pieces, their simulation, the atlas
// of effect-picture patches they carry and the final draw that puts them
// around the effect picture in the host's framebuffer. While debris is on,
// the effect's main draw goes into this stage's source target at the render
// size, and the stage's draw takes the place of the up-scaling blit. The
// material rows live in DebrisMaterials.cpp; the shaders in shaders/Debris*.frag.

#include "framework/FrameContext.h"
#include "framework/RenderSizes.h"
#include "framework/RenderTargetPool.h"
#include "framework/StageTargets.h"
#include "gltoolkit/ShaderProgram.h"

#include <cstdint>

namespace fx {

// What the pieces follow: the body from the earlier stages.
struct DebrisInputs {
    GLuint field = 0;        // the mask field
    GLuint displacement = 0; // body velocity and spring displacement
    GLuint motion = 0;       // the motion field, or 0 without one
};

// The debris parameters of this frame.
struct DebrisControls {
    int material = 0; // row of the material table
    float amount = 0.0f;
    float inertia = 1.0f;
    float collide = 1.0f;
    float ground = 1.0f;
};

class Debris {
public:
    static constexpr int stateCount = 4;

    // Its programs are made on the first frame with debris.
    void stop();

    // The targets for a render size and an output size; false when debris
    // cannot run this frame (the frame goes on without it).
    bool prepare(Size render, Size output);
    // Where the effect's main draw goes while debris runs.
    GLuint sourceFramebuffer() const { return source.framebufferId(); }

    void run(const FrameContext& frame, const DebrisInputs& inputs, const DebrisControls& controls, float frameStep);

    // The front state texture S0..S3 (0 before the first debris frame).
    GLuint stateTexture(int index) const { return state[index].targets[front].GetTextureId(); }

private:
    ffglex::ShaderProgram simProgram;
    ffglex::ShaderProgram drawProgram;
    ffglex::ShaderProgram atlasProgram;
    ffglex::ShaderProgram tilesProgram;
    bool broken = false;
    PooledTargetHandle source;
    TargetPair state[stateCount];
    TargetPair atlas;
    int front = 0;
    Size size;
    // Which pieces can touch each tile of the output (DebrisTiles.frag).
    ffglex::RenderTarget tiles;
    float clock = 0.0f;
    uint32_t frameCount = 0;
};

} // namespace fx
