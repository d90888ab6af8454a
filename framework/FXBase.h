#pragma once
// FXBase: the reusable base of every effect of the family. An effect declares
// its own parameters, then calls configureEffect once; FXBase adds the common
// parameters, composes the effect's shader with the common library and runs
// the multi-pass frame: input stabilisation, mask field, motion, body physics,
// optional echoes / pre-pass / memory, the effect's main draw, the up-scaling
// blit and debris. The work of each stage lives in its own source file.

#include "framework/BodyPhysics.h"
#include "framework/EffectInputs.h"
#include "framework/EffectMemory.h"
#include "framework/FrameClock.h"
#include "framework/FrameContext.h"
#include "framework/MaskField.h"
#include "framework/MotionField.h"
#include "framework/MotionReveal.h"
#include "framework/PerfLog.h"
#include "framework/RenderSizes.h"
#include "framework/RenderTargetPool.h"
#include "framework/Stabiliser.h"
#include "framework/StageTargets.h"
#include "gltoolkit/PairFramebuffer.h"
#include "gltoolkit/RenderTarget.h"
#include "gltoolkit/ScopedBindings.h"
#include "gltoolkit/ShaderProgram.h"
#include "quickstart/Effect.h"

#include <array>
#include <memory>
#include <string>

using fx::TargetPair;
using fx::WarmUp;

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

    // Configuration, readable by tests and tools.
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
    void configureEffect(const std::string& effectSource, bool withStudio3D, int autoMaterial, int maskPreset);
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
    GLuint debrisStateTexture(int index) const { return debrisState[index].targets[debrisFront].GetTextureId(); }

private:
    using FrameContext = fx::FrameContext;

    // Frame pipeline (FXPipeline.cpp).
    bool bindMainTarget(const FrameContext& frame, GLuint& boundFramebuffer, fx::Size& targetSize,
                        bool& toScaledTarget, bool& toDebris, int& materialNumber);
    void drawMain(const FrameContext& frame, const fx::EffectInputs& inputs, bool overrideResolution,
                  const fx::Size& targetSize);
    void blitScaledTarget(const FrameContext& frame);
    // The stages that work at the field size, made again for a new size.
    bool prepareFieldStages(fx::Size size);

    // Debris (Debris.cpp).
    bool debrisWanted(int& materialNumber) const;
    // The render size and the output viewport's size.
    bool prepareDebris(int width, int height, int outputWidth, int outputHeight);
    void runDebrisPasses(const FrameContext& frame, int materialNumber);
    void releaseDebris();

    // Draws the full-screen quad with `program` into `target`, at its size.
    void drawInto(ffglex::RenderTarget& target);

    // ---------------------------------------------------------------- configuration
    int autoMaterial = 0;
    bool motionPass = false;
    bool motionReveal = false;
    bool genericInertia = false;
    std::string mainShaderSource;
    std::string preShaderSource;
    std::string stateShaderSource;

    // ---------------------------------------------------------------- programs
    ffglex::ShaderProgram blitProgram;
    ffglex::ShaderProgram debrisSimProgram;
    ffglex::ShaderProgram debrisDrawProgram;
    ffglex::ShaderProgram debrisAtlasProgram;
    ffglex::ShaderProgram debrisTilesProgram;
    bool blitBroken = false;
    bool debrisBroken = false;

    // ---------------------------------------------------------------- targets
    fx::PooledTargetHandle scaledTarget;
    fx::Size scaledSize;

    // ---------------------------------------------------------------- debris
    fx::PooledTargetHandle debrisSource;
    TargetPair debrisState[4];
    TargetPair debrisAtlas;
    int debrisFront = 0;
    fx::Size debrisSize;
    // Which pieces can touch each tile of the output (DebrisTiles.frag).
    ffglex::RenderTarget debrisTiles;
    float debrisClock = 0.0f;
    uint32_t debrisFrameCount = 0;

    // ---------------------------------------------------------------- stages
    fx::Stabiliser stabiliser;
    fx::MotionReveal revealTrail;
    fx::Size fieldSize; // of the three field stages, once all have their targets
    fx::MaskField maskField;
    fx::MotionField motionField;
    fx::BodyPhysics bodyPhysics;
    fx::EffectMemory memory;

    fx::FrameClock clock;
    fx::PerfLog perfLog;
};
