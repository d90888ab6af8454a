/*
 * Runs the debris stage. prepare compiles the four programs when any is missing, latching a
 * compile failure in broken until stop, then takes the pooled source target at the render size,
 * sizes the tile target to the output and, only when something is missing, creates cleared double
 * buffers for the four state textures and the atlas. run needs a successful prepare first. It
 * simulates from the front state into the back buffers, updates the atlas from the previous atlas
 * and the new state, swaps front, builds the tile culling target and finally draws pieces and
 * picture into whatever framebuffer is bound. state and atlas share the single front index.
 */
#include "framework/Debris.h"

#include "framework/DebrisMaterials.h"
#include "framework/PassTimes.h"

#include "PipelineShaders.h"

#include <algorithm>
#include <cmath>

namespace {

// Each state texture is pieceCount x 1 RGBA32F, one texel per piece; the atlas is atlasWidth x
// atlasHeight RGBA8.
constexpr GLuint pieceCount = 96;
constexpr GLuint atlasWidth = 384;
constexpr GLuint atlasHeight = 256;
constexpr int stateCount = fx::Debris::stateCount;
constexpr int tileSize = fx::debrisTileSize;

// Texture units of the simulation pass.
enum SimUnit : GLuint {
    simFx = 0,
    simS0 = 1,
    simS1 = 2,
    simS2 = 3,
    simPhys = 4,
    simField = 5,
    simMotion = 6,
    simS3 = 7,
};

// Texture units of the drawing pass; S0..S3 follow on 2..5.
enum DrawUnit : GLuint {
    drawFx = 0,
    drawAtlas = 1,
    drawS0 = 2,
    drawTiles = 6,
};

// Sampler names of S0..S3, indexed by state number and shared by both input setters.
const char* const stateNames[stateCount] = {"s0Tex", "s1Tex", "s2Tex", "s3Tex"};

// The tile target for an output of this size: one texel per tile, made again
// when the number of tiles changes.
bool prepareTiles(ffglex::RenderTarget& tiles, int outputWidth, int outputHeight)
{
    // Rounds up so a partial tile at the edge still gets a texel: a 1920x1080 output gives 120
    // columns and (1080 + 15) / 16 = 68 rows.
    const auto columns = static_cast<GLuint>((outputWidth + tileSize - 1) / tileSize);
    const auto rows = static_cast<GLuint>((outputHeight + tileSize - 1) / tileSize);
    // Any output size with the same tile counts keeps the existing target.
    if (tiles.Exists() && tiles.GetWidth() == columns && tiles.GetHeight() == rows)
        return true;
    tiles.Release();
    return tiles.Create(columns, rows, GL_RGBA32F);
}

bool stateExists(const fx::TargetPair (&state)[stateCount], const fx::TargetPair& atlas)
{
    // A single missing buffer in any pair counts as unallocated, so prepare then runs
    // allocateState.
    return std::all_of(std::begin(state), std::end(state), [](const fx::TargetPair& p) { return p.bothExist(); }) &&
           atlas.bothExist();
}

void releaseState(fx::TargetPair (&state)[stateCount], fx::TargetPair& atlas)
{
    for (fx::TargetPair& pair : state)
        pair.release();
    atlas.release();
}

// Both buffers of every state texture and of the atlas, cleared: all pieces
// dead, every tile transparent. All or nothing.
bool allocateState(fx::TargetPair (&state)[stateCount], fx::TargetPair& atlas)
{
    // Every buffer is created before any is cleared, so a failure part way leaves nothing
    // half-made.
    for (int buffer = 0; buffer < 2; ++buffer) {
        for (fx::TargetPair& pair : state) {
            if (!pair.targets[buffer].Create(pieceCount, 1, GL_RGBA32F)) {
                // Releases the pairs already created in this call as well, so a later prepare
                // starts from nothing.
                releaseState(state, atlas);
                return false;
            }
        }
        if (!atlas.targets[buffer].Create(atlasWidth, atlasHeight, GL_RGBA8)) {
            releaseState(state, atlas);
            return false;
        }
    }
    // Both buffers are cleared, so the first frame reads an empty state whichever index is front.
    for (int buffer = 0; buffer < 2; ++buffer) {
        for (fx::TargetPair& pair : state)
            pair.targets[buffer].Clear();
        atlas.targets[buffer].Clear();
    }
    return true;
}

void setMaterialUniforms(ffglex::ShaderProgram& program, const fx::DebrisMaterial& m)
{
    // Only the simulation pass gets these; the tile and drawing passes get their own subset
    // through the setters below.
    program.SetUniform("mG", m.mG);
    program.SetUniform("mTau", m.mTau);
    program.SetUniform("mInherit", m.mInherit);
    program.SetUniform("mPop", m.mPop);
    program.SetUniform("mSpin", m.mSpin);
    program.SetUniform("mLife", m.mLife);
    program.SetUniform("mSizeMin", m.mSizeMin);
    program.SetUniform("mSizeMax", m.mSizeMax);
    program.SetUniform("mSpawn", m.mSpawn);
    program.SetUniform("mDrip", m.mDrip);
    program.SetUniform("mTurb", m.mTurb);
    program.SetUniform("mSizeBy", m.mSizeBy);
    program.SetUniform("mRest", m.mRest);
    program.SetUniform("mFric", m.mFric);
}

} // namespace

namespace fx {

void setDebrisTilesInputs(ffglex::ShaderProgram& program, ffglex::ScopedTextureUnits& units,
                          const DebrisDrawInputs& inputs, const DebrisMaterial& material)
{
    // The tile pass binds only the states, on units 0..3, so unit s holds state s.
    for (int s = 0; s < stateCount; ++s) {
        units.Bind(static_cast<GLuint>(s), inputs.states[s]);
        program.SetUniformInt(stateNames[s], s);
    }
    program.SetUniform("viewSize", inputs.viewWidth, inputs.viewHeight);
    program.SetUniform("tileSize", static_cast<float>(tileSize));
    program.SetUniform("aspect", inputs.aspect);
    program.SetUniform("lastDt", inputs.lastDt);
    program.SetUniform("mStretch", material.mStretch);
    program.SetUniform("mExpand", material.mExpand);
    program.SetUniform("mFlutA", material.mFlutA);
}

void setDebrisDrawInputs(ffglex::ShaderProgram& program, ffglex::ScopedTextureUnits& units,
                         const DebrisDrawInputs& inputs, const DebrisMaterial& material)
{
    // The fixed units of DrawUnit come first; the states then take drawS0 + s, that is units 2..5.
    units.Bind(drawFx, inputs.picture);
    units.Bind(drawAtlas, inputs.atlas);
    units.Bind(drawTiles, inputs.tiles);
    for (int s = 0; s < stateCount; ++s) {
        const GLuint unit = drawS0 + static_cast<GLuint>(s);
        units.Bind(unit, inputs.states[s]);
        program.SetUniformInt(stateNames[s], static_cast<int>(unit));
    }
    program.SetUniformInt("fxTex", drawFx);
    program.SetUniformInt("atlasTex", drawAtlas);
    program.SetUniformInt("tileTex", drawTiles);
    program.SetUniform("viewSize", inputs.viewWidth, inputs.viewHeight);
    program.SetUniform("tileSize", static_cast<float>(tileSize));
    program.SetUniform("lastDt", inputs.lastDt);
    program.SetUniform("aspect", inputs.aspect);
    program.SetUniform("ptime", inputs.ptime);
    program.SetUniform("mLife", material.mLife);
    program.SetUniform("mStretch", material.mStretch);
    program.SetUniform("mExpand", material.mExpand);
    program.SetUniform("mTwinkle", material.mTwinkle);
    program.SetUniform("mAdditive", material.mAdditive);
    program.SetUniform("mQuant", material.mQuant);
    program.SetUniform("mFlutA", material.mFlutA);
    program.SetUniform("mFlutW", material.mFlutW);
    program.SetUniformInt("mShape", material.mShape);
}

// broken is cleared, so the next prepare tries to compile again; releasing the state makes the
// next prepare create it cleared.
void Debris::stop()
{
    simProgram.Release();
    drawProgram.Release();
    atlasProgram.Release();
    tilesProgram.Release();
    tiles.Release();
    releaseState(state, atlas);
    releasePooledTarget(source);
    size = {};
    broken = false;
}

bool Debris::prepare(Size render, Size output)
{
    // A zero or negative side in either size turns debris off for this frame.
    if (render.width <= 0 || render.height <= 0 || output.width <= 0 || output.height <= 0)
        return false;

    // Compiling happens only when any program is not ready; after a failure broken makes every
    // later prepare return false at once.
    if (!simProgram.IsReady() || !drawProgram.IsReady() || !atlasProgram.IsReady() || !tilesProgram.IsReady()) {
        if (broken)
            return false;
        const char* vertex = pipeline_shaders::Fullscreen_vert;
        if (!simProgram.Compile(vertex, pipeline_shaders::DebrisSim_frag) ||
            !drawProgram.Compile(vertex, pipeline_shaders::DebrisDraw_frag) ||
            !atlasProgram.Compile(vertex, pipeline_shaders::DebrisAtlas_frag) ||
            !tilesProgram.Compile(vertex, pipeline_shaders::DebrisTiles_frag)) {
            // Debris stays off until the next GL start; the frame goes on without it.
            simProgram.Release();
            drawProgram.Release();
            atlasProgram.Release();
            tilesProgram.Release();
            broken = true;
            return false;
        }
    }

    // The source target is requested at the render size on every prepare; the tile target is
    // remade only when the tile counts change.
    if (!acquirePooledTarget(source, render.width, render.height) || !prepareTiles(tiles, output.width, output.height))
        return false;

    const bool allocated = stateExists(state, atlas);
    // Nothing to do when the state exists and the render size is unchanged.
    if (render == size && allocated)
        return true;
    // Positions are in uv, so a new render size keeps every piece where it is.
    if (!allocated && !allocateState(state, atlas))
        return false;
    // With the state already present a changed render size only updates size; the pieces carry
    // over.
    size = render;
    return true;
}

void Debris::run(const FrameContext& frame, const DebrisInputs& inputs, const DebrisControls& controls,
                 float frameStep)
{
    // An out-of-range row is clamped to the table: material 12 picks row 9, -1 picks row 0.
    const DebrisMaterial& material =
        debrisMaterials[static_cast<size_t>(std::clamp(controls.material, 0, debrisMaterialCount - 1))];
    const ffglex::FullScreenQuad& quad = *frame.quad;
    const bool useMotion = inputs.motion != 0;

    // Wraps at 4096 seconds, so the ptime given to the drawing pass stays in [0, 4096).
    clock = std::fmod(clock + frameStep, 4096.0f);
    ++frameCount;
    // frameCount 1 gives 1.61803 and 2 gives 2.23606; every 9973 frames the seed sequence repeats
    // from 1.0.
    const float seed = static_cast<float>(frameCount % 9973u) * 0.61803f + 1.0f;
    // Width over height of the render-size source, for example 1280 / 720 = 1.778.
    const float aspect = static_cast<float>(source.width()) / static_cast<float>(source.height());
    const int back = 1 - front;

    markStagePart(partDebrisSim);
    {
        ffglex::ShaderProgram& program = simProgram;
        ffglex::ScopedProgramUse useProgram(program.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(simFx, source.textureId());
        units.Bind(simS0, state[0].targets[front].GetTextureId());
        units.Bind(simS1, state[1].targets[front].GetTextureId());
        units.Bind(simS2, state[2].targets[front].GetTextureId());
        units.Bind(simPhys, inputs.displacement);
        units.Bind(simField, inputs.field);
        // Without a motion field the mask field fills that unit and useMotion 0.0 tells the shader
        // to ignore it.
        units.Bind(simMotion, useMotion ? inputs.motion : inputs.field);
        units.Bind(simS3, state[3].targets[front].GetTextureId());
        program.SetUniformInt("fxTex", simFx);
        program.SetUniformInt("s0Tex", simS0);
        program.SetUniformInt("s1Tex", simS1);
        program.SetUniformInt("s2Tex", simS2);
        program.SetUniformInt("physTex", simPhys);
        program.SetUniformInt("fieldTex", simField);
        program.SetUniformInt("motionTex", simMotion);
        program.SetUniformInt("s3Tex", simS3);
        program.SetUniform("useMotion", useMotion ? 1.0f : 0.0f);
        program.SetUniform("dt", frameStep);
        program.SetUniform("amount", controls.amount);
        program.SetUniform("inertia", controls.inertia);
        program.SetUniform("seed", seed);
        program.SetUniform("aspect", aspect);
        setMaterialUniforms(program, material);
        // The Collide control scales the material's own collision strength; the Ground control
        // passes as mFloor unscaled.
        program.SetUniform("mCollide", controls.collide * material.mCollide);
        program.SetUniform("mFloor", controls.ground);
        // Every stage computes the same step from the same front state and
        // keeps the quarter its target holds.
        for (int stage = 0; stage < stateCount; ++stage) {
            program.SetUniform("stage", static_cast<float>(stage));
            // Each draw writes only a back buffer while every input is a front buffer, so no pass
            // reads the texture it writes.
            drawInto(quad, state[stage].targets[back]);
        }
    }

    markStagePart(partDebrisAtlas);
    {
        ffglex::ShaderProgram& program = atlasProgram;
        ffglex::ScopedProgramUse useProgram(program.GetProgramId());
        ffglex::ScopedTextureUnits units;
        // Reads the newly simulated S0 and S2 from the back buffers together with the front atlas,
        // and writes the back atlas; this must happen before front swaps.
        units.Bind(0, source.textureId());
        units.Bind(1, atlas.targets[front].GetTextureId());
        units.Bind(2, state[0].targets[back].GetTextureId());
        units.Bind(3, state[2].targets[back].GetTextureId());
        program.SetUniformInt("fxTex", 0);
        program.SetUniformInt("prevAtlas", 1);
        program.SetUniformInt("s0Tex", 2);
        program.SetUniformInt("s2Tex", 3);
        program.SetUniform("aspect", aspect);
        drawInto(quad, atlas.targets[back]);
    }

    // From here on front names this frame's result: the tile and drawing passes read it, and the
    // next run simulates from it.
    front = back;

    markStagePart(partDebrisTiles);
    // One set of inputs feeds both the tile pass and the drawing pass, so both see the same state,
    // sizes and clock.
    DebrisDrawInputs drawInputs;
    for (int s = 0; s < stateCount; ++s)
        drawInputs.states[s] = state[s].targets[front].GetTextureId();
    drawInputs.picture = source.textureId();
    drawInputs.atlas = atlas.targets[front].GetTextureId();
    drawInputs.tiles = tiles.GetTextureId();
    // The drawing passes work in output pixels, while aspect stays that of the render-size
    // picture.
    drawInputs.viewWidth = static_cast<float>(frame.outputWidth());
    drawInputs.viewHeight = static_cast<float>(frame.outputHeight());
    drawInputs.aspect = aspect;
    drawInputs.lastDt = frameStep;
    drawInputs.ptime = clock;
    {
        ffglex::ScopedProgramUse useProgram(tilesProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        setDebrisTilesInputs(tilesProgram, units, drawInputs, material);
        // One texel per 16x16 output tile, which the drawing pass reads on drawTiles.
        drawInto(quad, tiles);
    }

    // Into the host's framebuffer: the effect picture scaled to the output
    // with the pieces around it, in place of the blit.
    markStagePart(partDebrisDraw);
    ffglex::ScopedProgramUse useProgram(drawProgram.GetProgramId());
    ffglex::ScopedTextureUnits units;
    setDebrisDrawInputs(drawProgram, units, drawInputs, material);
    // Unlike the passes above this calls quad.Draw directly, so it draws into the framebuffer
    // bound at this point.
    quad.Draw();
}

} // namespace fx
