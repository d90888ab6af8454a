#pragma once
// Effect memory, for effects that switch it on: a ring of up to four
// past-frame echoes, a reduced-size pre-pass of the effect's own shader and
// a memory texture the effect's memory pass carries from frame to frame. The
// pre-pass and the memory pass draw the effect's composed shader; the main
// draw reads all three.

#include "framework/EffectInputs.h"
#include "framework/FrameContext.h"
#include "framework/RenderSizes.h"
#include "framework/StageTargets.h"
#include "gltoolkit/ShaderProgram.h"
#include "quickstart/Plugin.h"

#include <array>
#include <string>

namespace fx {

class EffectMemory {
public:
    // Switches, set while the effect is constructed (no GL).
    void enableHistory(int count, float scale, float interval);
    void enablePre(float scale, double pixelBudget, int fixedWidth, int fixedHeight);
    void enableState(float scale, int iterations);
    bool historyOn() const { return historyCount > 0; }
    bool preOn() const { return preEnabled; }
    bool stateOn() const { return stateEnabled; }

    // Compiles the echo copy and the effect's pre and memory shaders (the
    // composed sources) for the passes that are on.
    bool start(const ffglqs::Plugin& effect, const std::string& preSource, const std::string& stateSource);
    void stop();

    // Captures the frame source into the ring when the interval ("Delay",
    // when the effect has it) has passed since the last capture, at host time `now`.
    void runEchoes(const FrameContext& frame, const ffglqs::Plugin& effect, GLuint source, double now);
    void runPre(const FrameContext& frame, const ffglqs::Plugin& effect, const EffectInputs& inputs);
    void runState(const FrameContext& frame, const ffglqs::Plugin& effect, const EffectInputs& inputs, double now);

    // Binds what exists of the echoes (with their ages at `now`), the memory
    // and the pre-pass for the effect's main draw.
    void bindForMainDraw(ffglex::ShaderProgram& program, ffglex::ScopedTextureUnits& units, double now) const;

private:
    void bindInputs(ffglex::ShaderProgram& program, ffglex::ScopedTextureUnits& units, bool withEchoes, bool withState,
                    bool withPre, double now) const;

    // Switches.
    int historyCount = 0;
    float historyScale = 0.5f;
    float historyInterval = 0.1f;
    bool preEnabled = false;
    float preScale = 0.5f;
    double prePixelBudget = 1036800.0;
    int preFixedWidth = 0;
    int preFixedHeight = 0;
    bool stateEnabled = false;
    float stateScale = 1.0f;
    int stateIterations = 1;

    // Echoes.
    ffglex::ShaderProgram echoProgram;
    std::array<ffglex::RenderTarget, 4> echoSlots;
    Size echoSize;
    int echoWriteIndex = 0;
    double lastCaptureTime = -1.0;
    std::array<double, 4> captureTime{};

    // Pre-pass.
    ffglex::ShaderProgram preProgram;
    ffglex::RenderTarget preTarget;
    Size preTargetSize;

    // Memory.
    ffglex::ShaderProgram stateProgram;
    TargetPair statePair;
    Size stateSize;
    double lastStateTime = -1.0;
    float stateStep = 1.0f / 60.0f;
};

} // namespace fx
