#pragma once
// The frame pipeline's stages and the finer parts of some of them, in the
// order FXBase::OnRender runs them, with the names the pass-time report
// prints. A stage added to the pipeline is added here, name and all.

namespace fx {

enum PipelineStage : int {
    stageStab,   // input -> stabilised frame source, reveal trail
    stageFields, // mask field, motion field, body physics, the effect's own stages
    stageHist,   // echoes
    stagePre,    // pre-pass
    stageState,  // memory texture
    stageMain,   // the effect's main draw
    stageBlit,   // reduced-size picture -> output
    stageDebris, // debris around the picture -> output
    stageCount
};

constexpr const char* pipelineStageNames[stageCount] = {"stab", "fields", "hist",  "pre",
                                                        "state", "main",  "blit", "debris"};

enum StagePart : int {
    partStabilise,
    partReveal,
    partMask,
    partBlur,
    partSmooth,
    partMotion,
    partPhysics,
    partInertia,
    partDebrisSim,
    partDebrisAtlas,
    partDebrisTiles,
    partDebrisDraw,
    partMainTiles,
    partMainDraw,
    partCount
};

constexpr const char* stagePartNames[partCount] = {
    "stabilise", "reveal",  "mask",      "blur",         "smooth",       "motion",
    "physics",   "inertia", "debris-sim", "debris-atlas", "debris-tiles", "debris-draw", "main-tiles", "main-draw"};

} // namespace fx
