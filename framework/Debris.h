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

struct DebrisMaterial;

// Output pixels per side of a tile of the drawing pass's culling.
constexpr int debrisTileSize = 16;

// What the tile pass and the drawing pass read besides their program: the
// pieces' state S0..S3, the effect picture, the atlas and the tile target.
struct DebrisDrawInputs {
    GLuint states[4] = {};
    GLuint picture = 0; // the effect's main draw
    GLuint atlas = 0;
    GLuint tiles = 0; // the tile pass's output, read by the drawing pass
    float viewWidth = 1.0f, viewHeight = 1.0f; // the output, in pixels
    float aspect = 1.0f;                        // of the picture
    float lastDt = 0.0f;
    float ptime = 0.0f; // the pieces' clock, seconds
};

// Binds and sets everything the tile pass (DebrisTiles.frag) reads, for
// `program` in use; the caller draws. Debris::run and the tests that check
// the drawing shader against its reference set the passes up alike.
void setDebrisTilesInputs(ffglex::ShaderProgram& program, ffglex::ScopedTextureUnits& units,
                          const DebrisDrawInputs& inputs, const DebrisMaterial& material);
// Likewise for the drawing pass (DebrisDraw.frag).
void setDebrisDrawInputs(ffglex::ShaderProgram& program, ffglex::ScopedTextureUnits& units,
                         const DebrisDrawInputs& inputs, const DebrisMaterial& material);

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
