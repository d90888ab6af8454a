/*
 * Runs and binds the effect memory: a ring of past frames captured at an interval, a pre-pass
 * drawn into its own target, and a ping-pong memory texture advanced by a clamped time step. The
 * enable calls only set switches, start compiles the programs for the passes that are on, and each
 * frame runEchoes, runPre and runState run before bindForMainDraw hands their targets to the main
 * draw. Targets are made on first use and again when their size changes; a failed creation leaves
 * the recorded size empty, so the next frame tries again.
 */
#include "framework/EffectMemory.h"

#include "framework/TextureUnits.h"

#include "PipelineShaders.h"

#include <algorithm>
#include <cmath>

namespace fx {

// Four slots exist, so the count is clamped to 0..4; 0 keeps history off.
void EffectMemory::enableHistory(int count, float scale, float interval)
{
    historyCount = std::clamp(count, 0, 4);
    historyScale = scale;
    historyInterval = interval;
}

// Negative fixed sizes become 0, meaning no fixed size; a positive fixed width also makes runPre
// give the pre target 32-bit floats.
void EffectMemory::enablePre(float scale, double pixelBudget, int fixedWidth, int fixedHeight)
{
    preEnabled = true;
    preScale = scale;
    prePixelBudget = pixelBudget;
    preFixedWidth = std::max(0, fixedWidth);
    preFixedHeight = std::max(0, fixedHeight);
}

// At least one iteration, so the memory pass draws on every frame it runs.
void EffectMemory::enableState(float scale, int iterations)
{
    stateEnabled = true;
    stateScale = scale;
    stateIterations = std::max(1, iterations);
}

// Stops at the first failed compile, and a pass that is off counts as success; the pre and memory
// programs pair the effect's vertex stage with their composed sources.
bool EffectMemory::start(const ffglqs::Plugin& effect, const std::string& preSource, const std::string& stateSource)
{
    const std::string& quickVertex = effect.GetVertexCode();
    return (!stateEnabled || stateProgram.Compile(quickVertex, effect.BuildFragmentSource(stateSource))) &&
           (!preEnabled || preProgram.Compile(quickVertex, effect.BuildFragmentSource(preSource))) &&
           (historyCount <= 0 ||
            echoProgram.Compile(pipeline_shaders::Fullscreen_vert, pipeline_shaders::EchoCopy_frag));
}

void EffectMemory::stop()
{
    echoProgram.Release();
    preProgram.Release();
    stateProgram.Release();
    for (auto& slot : echoSlots)
        slot.Release();
    preTarget.Release();
    statePair.release();
    // Empty sizes and negative times make the first frame after a restart rebuild every target and
    // reset both the ring and the step.
    echoSize = {};
    preTargetSize = {};
    stateSize = {};
    echoWriteIndex = 0;
    lastCaptureTime = -1.0;
    lastStateTime = -1.0;
}

void EffectMemory::runEchoes(const FrameContext& frame, const ffglqs::Plugin& effect, GLuint source, double now)
{
    const Size size = budgetedSize(frame.outputWidth(), frame.outputHeight(), historyScale);
    bool fresh = false;
    // Only historyCount slots are made; if any fails, echoSize stays empty, which skips capture
    // and binding and makes the next frame rebuild.
    if (size != echoSize || !echoSlots[0].Exists()) {
        for (auto& slot : echoSlots)
            slot.Release();
        bool made = true;
        for (int i = 0; i < historyCount && made; ++i)
            made = echoSlots[i].Create(static_cast<GLuint>(size.width), static_cast<GLuint>(size.height), GL_RGBA8);
        echoSize = made ? size : Size{};
        fresh = true;
    }
    const bool noCapture = lastCaptureTime < 0.0;
    const double elapsed = noCapture ? 1e9 : now - lastCaptureTime;
    // A reset fills every slot with the current frame: on the first capture, when time went
    // backwards, after a gap over 1.5 s, or on new targets; a capture 2.0 s after the last one
    // resets the whole ring.
    const bool reset = noCapture || elapsed < 0.0 || elapsed > 1.5 || fresh;
    const auto delay = effect.FindParam("Delay");
    // A "Delay" parameter overrides the configured interval, floored at 0.02 s, so Delay 0 gives
    // 0.02.
    const double interval = delay ? std::max(0.02, static_cast<double>(delay->Get())) : historyInterval;
    if (echoSize.width <= 0 || !(reset || elapsed >= interval))
        return;

    ffglex::ScopedProgramUse useProgram(echoProgram.GetProgramId());
    ffglex::ScopedTextureUnits units;
    units.Bind(0, source);
    echoProgram.SetUniformInt("inputTexture", 0);
    echoProgram.SetUniform("maxUV", frame.maxU, frame.maxV);
    if (reset) {
        for (int i = 0; i < historyCount; ++i) {
            drawInto(*frame.quad, echoSlots[i]);
            captureTime[i] = now;
        }
        echoWriteIndex = 0;
    } else {
        // Otherwise one slot is overwritten and the index moves round the ring; with three slots
        // it goes 0, 1, 2, 0.
        drawInto(*frame.quad, echoSlots[echoWriteIndex]);
        captureTime[echoWriteIndex] = now;
        echoWriteIndex = (echoWriteIndex + 1) % historyCount;
    }
    lastCaptureTime = now;
}

void EffectMemory::runPre(const FrameContext& frame, const ffglqs::Plugin& effect, const EffectInputs& inputs)
{
    const Size size = preSize(frame.renderSize, preScale, static_cast<int>(prePixelBudget),
                              Size{preFixedWidth, preFixedHeight});
    if (size != preTargetSize || !preTarget.Exists()) {
        preTarget.Release();
        // A fixed-size pre target gets 32-bit floats, a scaled one 16-bit; on failure nothing is
        // drawn and the empty size makes the next frame try again.
        const GLenum format = preFixedWidth > 0 ? GL_RGBA32F : GL_RGBA16F;
        if (!preTarget.Create(static_cast<GLuint>(size.width), static_cast<GLuint>(size.height), format)) {
            preTargetSize = {};
            return;
        }
        preTargetSize = size;
    }
    ffglex::ScopedProgramUse useProgram(preProgram.GetProgramId());
    ffglex::ScopedTextureUnits units;
    effect.UploadFrameUniforms(preProgram);
    effect.UploadParamUniforms(preProgram);
    // resolution carries the render size, not the pre target's size.
    preProgram.SetUniform("resolution", static_cast<float>(frame.renderSize.width),
                          static_cast<float>(frame.renderSize.height));
    bindEffectInputs(preProgram, units, frame, inputs);
    drawInto(*frame.quad, preTarget);
}

void EffectMemory::runState(const FrameContext& frame, const ffglqs::Plugin& effect, const EffectInputs& inputs,
                            double now)
{
    const Size size = budgetedSize(frame.outputWidth(), frame.outputHeight(), stateScale);
    bool fresh = false;
    if (size != stateSize || !statePair.targets[0].Exists()) {
        statePair.release();
        const auto w = static_cast<GLuint>(size.width);
        const auto h = static_cast<GLuint>(size.height);
        const bool made =
            statePair.targets[0].Create(w, h, GL_RGBA16F) && statePair.targets[1].Create(w, h, GL_RGBA16F);
        // Unlike the echoes, fresh is set only when both targets were made.
        stateSize = made ? size : Size{};
        fresh = made;
    }
    const double elapsed = now - lastStateTime;
    const bool reset = lastStateTime < 0.0 || fresh || elapsed < 0.0 || elapsed > 1.0 || !std::isfinite(elapsed);
    // A reset uses a 1/60 s step; otherwise the elapsed time is clamped to 1/240..1/15 s, so 0.1 s
    // gives about 0.0667 s. The time is recorded even when the targets are missing.
    stateStep = reset ? 1.0f / 60.0f : static_cast<float>(std::clamp(elapsed, 1.0 / 240.0, 1.0 / 15.0));
    lastStateTime = now;
    if (!statePair.bothExist())
        return;
    if (reset) {
        statePair.targets[0].Clear();
        statePair.targets[1].Clear();
    }
    // Each iteration reads the newest target, bound in bindInputs, and draws into the older one
    // before flipping, so iteration k sees the output of k-1.
    for (int k = 0; k < stateIterations; ++k) {
        ffglex::ScopedProgramUse useProgram(stateProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        stateProgram.SetUniformInt("stateIter", k);
        effect.UploadFrameUniforms(stateProgram);
        effect.UploadParamUniforms(stateProgram);
        stateProgram.SetUniform("resolution", static_cast<float>(frame.outputWidth()),
                                static_cast<float>(frame.outputHeight()));
        bindEffectInputs(stateProgram, units, frame, inputs);
        // The memory pass reads the pre-pass, drawn earlier in the frame, but never the echoes.
        bindInputs(stateProgram, units, false, true, preEnabled && preTarget.Exists(), now);
        drawInto(*frame.quad, statePair.olderTarget());
        statePair.flip();
    }
}

void EffectMemory::bindForMainDraw(ffglex::ShaderProgram& program, ffglex::ScopedTextureUnits& units,
                                   double now) const
{
    // Each group is bound only when it is on and its targets exist.
    bindInputs(program, units, historyCount > 0 && echoSize.width > 0, stateEnabled && statePair.bothExist(),
               preEnabled && preTarget.Exists(), now);
}

void EffectMemory::bindInputs(ffglex::ShaderProgram& program, ffglex::ScopedTextureUnits& units, bool withEchoes,
                              bool withState, bool withPre, double now) const
{
    if (withPre) {
        units.Bind(unitPre, preTarget.GetTextureId());
        program.SetUniformInt("preTex", static_cast<int>(unitPre));
        program.SetUniform("preTexel", 1.0f / static_cast<float>(preTargetSize.width),
                           1.0f / static_cast<float>(preTargetSize.height));
    }
    if (withState) {
        units.Bind(unitState, statePair.newestTarget().GetTextureId());
        program.SetUniformInt("stateTex", static_cast<int>(unitState));
        program.SetUniform("stateTexel", 1.0f / static_cast<float>(stateSize.width),
                           1.0f / static_cast<float>(stateSize.height));
        program.SetUniform("stateDt", stateStep);
    }
    if (withEchoes) {
        const int n = historyCount;
        float ages[4];
        static const char* const names[4] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};
        for (int i = 0; i < 4; ++i) {
            // Newest first; beyond the ring's size the oldest slot repeats.
            const int slot = ((echoWriteIndex - 1 - std::min(i, n - 1)) % n + n) % n;
            units.Bind(unitEcho0 + static_cast<GLuint>(i), echoSlots[slot].GetTextureId());
            program.SetUniformInt(names[i], static_cast<int>(unitEcho0) + i);
            const double age = now - captureTime[slot];
            // Ages are clamped at 0, so a clock that went back gives no negative age.
            ages[i] = age > 0.0 ? static_cast<float>(age) : 0.0f;
        }
        program.SetUniform("echoAge", ages[0], ages[1], ages[2], ages[3]);
        program.SetUniformInt("echoCount", n);
    }
}

} // namespace fx
