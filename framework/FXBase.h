#pragma once
// FXBase: the reusable base of every effect of the family. An effect declares
// its own parameters, then calls configureEffect once; FXBase adds the common
// parameters, composes the effect's shader with the common library and runs
// the multi-pass frame. Each stage of the frame is an object that owns its
// programs, targets and counters (framework/<Stage>.h); FXBase keeps the
// configuration, the frame's clocks, the order of the stages and the
// effect's main draw, and hands each stage what earlier stages made.

#include "framework/BodyPhysics.h"
#include "framework/Debris.h"
#include "framework/EffectConfig.h"
#include "framework/EffectInputs.h"
#include "framework/EffectMemory.h"
#include "framework/FrameClock.h"
#include "framework/FrameContext.h"
#include "framework/MainTiles.h"
#include "framework/MaskField.h"
#include "framework/MotionField.h"
#include "framework/MotionReveal.h"
#include "framework/PerfLog.h"
#include "framework/ScaledOutput.h"
#include "framework/Stabiliser.h"
#include "quickstart/Effect.h"

#include <string>

class FXBase : public ffglqs::Effect {
public:
    FXBase();
    ~FXBase() override;

    ffgl::FFUInt32 OnGLStart() override;
    ffgl::FFUInt32 OnRender(const ffgl::ProcessFrameRecord* frame) override;
    void OnGLStop() override;

    // Hooks an effect may override to work at fixed points of the frame.
    virtual void beforeEffectDraw() {}
    virtual void afterEffectDraw() {}
    virtual void afterFieldPasses() {}
    // An effect's own stages, after the field passes and before the memory
    // stages, with the frame and its source (stabilised copy or the host's
    // input). They leave framebuffers, viewport, program and units as found.
    virtual void runOwnStages(const fx::FrameContext& /*frame*/, GLuint /*source*/) {}
    // Binds what the own stages made for the effect's main draw, on the
    // units TextureUnits.h leaves to effects; `units` puts them back after it.
    virtual void bindOwnInputs(ffglex::ShaderProgram& /*program*/, ffglex::ScopedTextureUnits& /*units*/) {}

    // Configuration, readable by tests and tools.
    const fx::EffectConfig& getConfig() const { return effectConfig; }
    int getAutoMaterial() const { return autoMaterial; }
    bool hasMotionPass() const { return motionPass; }
    bool hasMotionReveal() const { return motionReveal; }
    bool hasGenericInertia() const { return genericInertia; }
    const std::string& getMainShaderSource() const { return mainShaderSource; }
    const std::string& getPreShaderSource() const { return preShaderSource; }
    const std::string& getStateShaderSource() const { return stateShaderSource; }
    float getFrameStep() const { return clock.step(); }
    float getBeatClock() const { return clock.beatClock(GetBarPhase()); }

protected:
    // Called once at the end of the effect's constructor, after its own
    // parameters; touches no GL.
    void configureEffect(const std::string& effectSource, const fx::EffectConfig& requested = {});
    // Switches for effect memory; to be called before configureEffect.
    void EnableHistory(int count, float scale = 0.5f, float interval = 0.1f);
    void EnablePre(float scale = 0.5f, double pixelBudget = 1036800.0, int fixedWidth = 0, int fixedHeight = 0);
    void EnableState(float scale = 1.0f, int iterations = 1);

    // The value of a parameter by name, or `fallback` when the effect lacks it.
    float paramValue(const char* name, float fallback) const;
    // The selected index of an option parameter by name, or `fallback` when
    // the effect lacks it. Every option is read through here, so the frame
    // goes by the same option the parameter reports to the host.
    int optionIndex(const char* name, int fallback) const;

    // The front debris state texture S0..S3 (0 before the first debris
    // frame), for test probes that read or place pieces.
    GLuint debrisStateTexture(int index) const { return debris.stateTexture(index); }

private:
    // Where the effect's main draw goes this frame.
    enum class MainTarget { Host, Scaled, Debris };

    // The stabiliser makes the frame source and hosts the motion reveal.
    bool usesStabiliser() const { return effectConfig.stabiliser || motionReveal; }
    // The stages that work at the field size, made again for a new size.
    bool prepareFieldStages(fx::Size size);
    // The debris material row when debris is on.
    bool debrisWanted(int& materialNumber) const;
    MainTarget chooseMainTarget(const fx::FrameContext& frame, int& materialNumber);
    void drawMain(const fx::FrameContext& frame, const fx::EffectInputs& inputs, GLuint offscreenFramebuffer);
    // The main program, or the variant without the looks that are off this
    // frame (EffectConfig::volumeParam), compiled on first use.
    // The main program variant for this frame's parameters (index: the
    // variant bits below), with or without the split by tiles.
    int mainVariantIndex(bool tiles) const;
    // The variant of `index`, compiled on first use; null when it failed to
    // build.
    ffglex::ShaderProgram* mainVariant(int index);
    // The motion reveal's look is off this frame, judged as its shader does.
    bool revealOffThisFrame() const;
    // The main draw may be split by tiles this frame (MainTiles.h): the effect
    // promised where it draws nothing and no look of the framework's own
    // draws there.
    bool mainTilesApply(const fx::FrameContext& frame, GLuint source) const;
    bool compileMainVariant(int index);

    // ---------------------------------------------------------------- configuration
    fx::EffectConfig effectConfig;
    int autoMaterial = 0;
    bool motionPass = false;
    bool motionReveal = false;
    bool genericInertia = false;
    std::string mainShaderSource;
    std::string preShaderSource;
    std::string stateShaderSource;

    // ---------------------------------------------------------------- stages, in frame order
    fx::Stabiliser stabiliser;
    fx::MotionReveal revealTrail;
    fx::Size fieldSize; // of the three field stages, once all have their targets
    fx::MaskField maskField;
    fx::MotionField motionField;
    fx::BodyPhysics bodyPhysics;
    fx::EffectMemory memory;
    fx::MainTiles mainTiles;
    fx::ScaledOutput scaledOutput;
    fx::Debris debris;

    fx::FrameClock clock;
    fx::PerfLog perfLog;

    // Main program variants: without the volume look, without the motion
    // reveal, drawn by tiles (MainTiles.h); index 0 stays unused (the main
    // program itself).
    enum MainVariantBit : int { variantVolumeOff = 1, variantRevealOff = 2, variantTiles = 4 };
    static constexpr int mainVariantCount = 8;
    ffglex::ShaderProgram mainVariants[mainVariantCount];
    bool mainVariantBroken[mainVariantCount] = {};
};
