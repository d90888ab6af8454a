// Debris particles: the GPU state of 96 pieces, their simulation, the atlas
// of effect-picture patches they carry and the final draw that puts them
// around the effect picture in the host's framebuffer. The material rows
// live in DebrisMaterials.cpp; the shaders in shaders/Debris*.frag.

#include "framework/DebrisMaterials.h"
#include "framework/FXBase.h"

#include "PipelineShaders.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr GLuint pieceCount = 96;
constexpr GLuint atlasWidth = 384;
constexpr GLuint atlasHeight = 256;
constexpr int stateCount = 4;
// Output pixels per side of a tile of the drawing pass's culling.
constexpr int tileSize = 16;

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

const char* const stateNames[stateCount] = {"s0Tex", "s1Tex", "s2Tex", "s3Tex"};

// The tile target for an output of this size: one texel per tile, made again
// when the number of tiles changes.
bool prepareTiles(ffglex::RenderTarget& tiles, int outputWidth, int outputHeight)
{
    const auto columns = static_cast<GLuint>((outputWidth + tileSize - 1) / tileSize);
    const auto rows = static_cast<GLuint>((outputHeight + tileSize - 1) / tileSize);
    if (tiles.Exists() && tiles.GetWidth() == columns && tiles.GetHeight() == rows)
        return true;
    tiles.Release();
    return tiles.Create(columns, rows, GL_RGBA32F);
}

bool stateExists(const TargetPair (&state)[stateCount], const TargetPair& atlas)
{
    return std::all_of(std::begin(state), std::end(state), [](const TargetPair& p) { return p.bothExist(); }) &&
           atlas.bothExist();
}

void releaseState(TargetPair (&state)[stateCount], TargetPair& atlas)
{
    for (TargetPair& pair : state)
        pair.release();
    atlas.release();
}

// Both buffers of every state texture and of the atlas, cleared: all pieces
// dead, every tile transparent. All or nothing.
bool allocateState(TargetPair (&state)[stateCount], TargetPair& atlas)
{
    for (int buffer = 0; buffer < 2; ++buffer) {
        for (TargetPair& pair : state) {
            if (!pair.targets[buffer].Create(pieceCount, 1, GL_RGBA32F)) {
                releaseState(state, atlas);
                return false;
            }
        }
        if (!atlas.targets[buffer].Create(atlasWidth, atlasHeight, GL_RGBA8)) {
            releaseState(state, atlas);
            return false;
        }
    }
    for (int buffer = 0; buffer < 2; ++buffer) {
        for (TargetPair& pair : state)
            pair.targets[buffer].Clear();
        atlas.targets[buffer].Clear();
    }
    return true;
}

void setMaterialUniforms(ffglex::ShaderProgram& program, const fx::DebrisMaterial& m)
{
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

bool FXBase::debrisWanted(int& materialNumber) const
{
    const int index = optionIndex("Material", 0);
    if (index == 0 || paramValue("Debris", 0.0f) <= 0.001f)
        return false;
    materialNumber = std::clamp(index > 1 ? index - 2 : autoMaterial, 0, 9);
    return true;
}

bool FXBase::prepareDebris(int width, int height, int outputWidth, int outputHeight)
{
    if (width <= 0 || height <= 0 || outputWidth <= 0 || outputHeight <= 0)
        return false;

    if (!debrisSimProgram.IsReady() || !debrisDrawProgram.IsReady() || !debrisAtlasProgram.IsReady() ||
        !debrisTilesProgram.IsReady()) {
        if (debrisBroken)
            return false;
        const char* vertex = pipeline_shaders::Fullscreen_vert;
        if (!debrisSimProgram.Compile(vertex, pipeline_shaders::DebrisSim_frag) ||
            !debrisDrawProgram.Compile(vertex, pipeline_shaders::DebrisDraw_frag) ||
            !debrisAtlasProgram.Compile(vertex, pipeline_shaders::DebrisAtlas_frag) ||
            !debrisTilesProgram.Compile(vertex, pipeline_shaders::DebrisTiles_frag)) {
            // Debris stays off until the next GL start; the frame goes on without it.
            debrisSimProgram.Release();
            debrisDrawProgram.Release();
            debrisAtlasProgram.Release();
            debrisTilesProgram.Release();
            debrisBroken = true;
            return false;
        }
    }

    if (!fx::acquirePooledTarget(debrisSource, width, height) || !prepareTiles(debrisTiles, outputWidth, outputHeight))
        return false;

    const fx::Size size{width, height};
    const bool allocated = stateExists(debrisState, debrisAtlas);
    if (size == debrisSize && allocated)
        return true;
    // Positions are in uv, so a new render size keeps every piece where it is.
    if (!allocated && !allocateState(debrisState, debrisAtlas))
        return false;
    debrisSize = size;
    return true;
}

void FXBase::runDebrisPasses(const FrameContext& frame, int materialNumber)
{
    const fx::DebrisMaterial& material =
        fx::debrisMaterials[static_cast<size_t>(std::clamp(materialNumber, 0, fx::debrisMaterialCount - 1))];

    debrisClock = std::fmod(debrisClock + clock.step(), 4096.0f);
    ++debrisFrameCount;
    const float seed = static_cast<float>(debrisFrameCount % 9973u) * 0.61803f + 1.0f;
    const float aspect = static_cast<float>(debrisSource.width()) / static_cast<float>(debrisSource.height());
    const int front = debrisFront;
    const int back = 1 - front;

    fx::markStagePart(fx::partDebrisSim);
    {
        ffglex::ShaderProgram& program = debrisSimProgram;
        ffglex::ScopedProgramUse useProgram(program.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(simFx, debrisSource.textureId());
        units.Bind(simS0, debrisState[0].targets[front].GetTextureId());
        units.Bind(simS1, debrisState[1].targets[front].GetTextureId());
        units.Bind(simS2, debrisState[2].targets[front].GetTextureId());
        units.Bind(simPhys, bodyPhysics.displacement());
        units.Bind(simField, maskField.field());
        units.Bind(simMotion, motionPass ? motionField.motion() : maskField.field());
        units.Bind(simS3, debrisState[3].targets[front].GetTextureId());
        program.SetUniformInt("fxTex", simFx);
        program.SetUniformInt("s0Tex", simS0);
        program.SetUniformInt("s1Tex", simS1);
        program.SetUniformInt("s2Tex", simS2);
        program.SetUniformInt("physTex", simPhys);
        program.SetUniformInt("fieldTex", simField);
        program.SetUniformInt("motionTex", simMotion);
        program.SetUniformInt("s3Tex", simS3);
        program.SetUniform("useMotion", motionPass ? 1.0f : 0.0f);
        program.SetUniform("dt", clock.step());
        program.SetUniform("amount", paramValue("Debris", 0.0f));
        program.SetUniform("inertia", paramValue("Inertia", 1.0f));
        program.SetUniform("seed", seed);
        program.SetUniform("aspect", aspect);
        setMaterialUniforms(program, material);
        program.SetUniform("mCollide", paramValue("Collide", 1.0f) * material.mCollide);
        program.SetUniform("mFloor", paramValue("Ground", 1.0f));
        // Every stage computes the same step from the same front state and
        // keeps the quarter its target holds.
        for (int stage = 0; stage < stateCount; ++stage) {
            program.SetUniform("stage", static_cast<float>(stage));
            drawInto(debrisState[stage].targets[back]);
        }
    }

    fx::markStagePart(fx::partDebrisAtlas);
    {
        ffglex::ShaderProgram& program = debrisAtlasProgram;
        ffglex::ScopedProgramUse useProgram(program.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(0, debrisSource.textureId());
        units.Bind(1, debrisAtlas.targets[front].GetTextureId());
        units.Bind(2, debrisState[0].targets[back].GetTextureId());
        units.Bind(3, debrisState[2].targets[back].GetTextureId());
        program.SetUniformInt("fxTex", 0);
        program.SetUniformInt("prevAtlas", 1);
        program.SetUniformInt("s0Tex", 2);
        program.SetUniformInt("s2Tex", 3);
        program.SetUniform("aspect", aspect);
        drawInto(debrisAtlas.targets[back]);
    }

    debrisFront = back;

    fx::markStagePart(fx::partDebrisTiles);
    const float outputWidth = static_cast<float>(frame.outputViewport[2]);
    const float outputHeight = static_cast<float>(frame.outputViewport[3]);
    {
        ffglex::ShaderProgram& program = debrisTilesProgram;
        ffglex::ScopedProgramUse useProgram(program.GetProgramId());
        ffglex::ScopedTextureUnits units;
        for (int s = 0; s < stateCount; ++s) {
            units.Bind(static_cast<GLuint>(s), debrisState[s].targets[debrisFront].GetTextureId());
            program.SetUniformInt(stateNames[s], s);
        }
        program.SetUniform("viewSize", outputWidth, outputHeight);
        program.SetUniform("tileSize", static_cast<float>(tileSize));
        program.SetUniform("aspect", aspect);
        program.SetUniform("lastDt", clock.step());
        program.SetUniform("mStretch", material.mStretch);
        program.SetUniform("mExpand", material.mExpand);
        program.SetUniform("mFlutA", material.mFlutA);
        drawInto(debrisTiles);
    }
    frame.restoreOutputViewport();

    // Into the host's framebuffer: the effect picture scaled to the output
    // with the pieces around it, in place of the blit.
    fx::markStagePart(fx::partDebrisDraw);
    ffglex::ShaderProgram& program = debrisDrawProgram;
    ffglex::ScopedProgramUse useProgram(program.GetProgramId());
    ffglex::ScopedTextureUnits units;
    units.Bind(drawFx, debrisSource.textureId());
    units.Bind(drawAtlas, debrisAtlas.targets[debrisFront].GetTextureId());
    units.Bind(drawTiles, debrisTiles.GetTextureId());
    for (int s = 0; s < stateCount; ++s) {
        const GLuint unit = drawS0 + static_cast<GLuint>(s);
        units.Bind(unit, debrisState[s].targets[debrisFront].GetTextureId());
        program.SetUniformInt(stateNames[s], static_cast<int>(unit));
    }
    program.SetUniformInt("fxTex", drawFx);
    program.SetUniformInt("atlasTex", drawAtlas);
    program.SetUniformInt("tileTex", drawTiles);
    program.SetUniform("viewSize", outputWidth, outputHeight);
    program.SetUniform("tileSize", static_cast<float>(tileSize));
    program.SetUniform("lastDt", clock.step());
    program.SetUniform("aspect", aspect);
    program.SetUniform("ptime", debrisClock);
    program.SetUniform("mLife", material.mLife);
    program.SetUniform("mStretch", material.mStretch);
    program.SetUniform("mExpand", material.mExpand);
    program.SetUniform("mTwinkle", material.mTwinkle);
    program.SetUniform("mAdditive", material.mAdditive);
    program.SetUniform("mQuant", material.mQuant);
    program.SetUniform("mFlutA", material.mFlutA);
    program.SetUniform("mFlutW", material.mFlutW);
    program.SetUniformInt("mShape", material.mShape);
    quad.Draw();
}

void FXBase::releaseDebris()
{
    debrisSimProgram.Release();
    debrisDrawProgram.Release();
    debrisAtlasProgram.Release();
    debrisTilesProgram.Release();
    debrisTiles.Release();
    releaseState(debrisState, debrisAtlas);
    fx::releasePooledTarget(debrisSource);
    debrisSize = {};
    debrisBroken = false;
}
