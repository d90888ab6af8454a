// Effect memory: past-frame echoes, the reduced-size pre-pass and the memory
// texture carried from frame to frame, for effects that switch them on.

#include "framework/FXBase.h"

#include "framework/TextureUnits.h"

#include <algorithm>
#include <cmath>

void FXBase::runHistoryStage(const FrameContext& frame, GLuint source)
{
    // The echo slots follow the output size, scaled through budgetedSize by historyScale.
    const fx::Size size = fx::budgetedSize(frame.outputViewport[2], frame.outputViewport[3], historyScale);
    bool fresh = false;
    // Creation stops at the first failure. echoSize is then empty, so this check fails again and
    // creation is retried on the next frame.
    if (size != echoSize || !echoSlots[0].Exists()) {
        for (auto& slot : echoSlots)
            slot.Release();
        bool made = true;
        for (int i = 0; i < historyCount && made; ++i)
            made = echoSlots[i].Create(static_cast<GLuint>(size.width), static_cast<GLuint>(size.height), GL_RGBA8);
        echoSize = made ? size : fx::Size{};
        fresh = true;
    }
    const double now = clock.time();
    const bool noCapture = lastCaptureTime < 0.0;
    // Before the first capture, elapsed is set far above any interval.
    const double elapsed = noCapture ? 1e9 : now - lastCaptureTime;
    // A reset happens on the first capture, when the clock goes back, after a gap over 1.5 s, or
    // on new slots. Every slot is then filled with the current frame, so no echo shows stale
    // content.
    const bool reset = noCapture || elapsed < 0.0 || elapsed > 1.5 || fresh;
    const auto delay = FindParam("Delay");
    // The Delay parameter overrides historyInterval, with a floor of 0.02 s, so a Delay of 0
    // captures every 0.02 s.
    const double interval = delay ? std::max(0.02, static_cast<double>(delay->Get())) : historyInterval;
    // With an interval of 0.1 s, a last capture at 2.00 s and now 2.05 s, nothing is captured.
    if (echoSize.width <= 0 || !(reset || elapsed >= interval))
        return;

    ffglex::ScopedProgramUse useProgram(echoProgram.GetProgramId());
    ffglex::ScopedTextureUnits units;
    units.Bind(0, source);
    echoProgram.SetUniformInt("inputTexture", 0);
    echoProgram.SetUniform("maxUV", frame.maxU, frame.maxV);
    if (reset) {
        for (int i = 0; i < historyCount; ++i) {
            drawInto(echoSlots[i]);
            captureTime[i] = now;
        }
        echoWriteIndex = 0;
    } else {
        drawInto(echoSlots[echoWriteIndex]);
        captureTime[echoWriteIndex] = now;
        // The write index moves around the ring and always points at the oldest slot; with three
        // slots it goes 0, 1, 2, 0.
        echoWriteIndex = (echoWriteIndex + 1) % historyCount;
    }
    lastCaptureTime = now;
    // drawInto leaves the echo slot's viewport set, so the output viewport is put back.
    frame.restoreOutputViewport();
}

void FXBase::runPreStage(const FrameContext& frame, GLuint source)
{
    const fx::Size size = fx::preSize(frame.renderSize, preScale, static_cast<int>(prePixelBudget),
                                      fx::Size{preFixedWidth, preFixedHeight});
    if (size != preSize || !preTarget.Exists()) {
        preTarget.Release();
        // A fixed pre-pass size gets a 32-bit float target, while a scaled size gets half-float.
        const GLenum format = preFixedWidth > 0 ? GL_RGBA32F : GL_RGBA16F;
        if (!preTarget.Create(static_cast<GLuint>(size.width), static_cast<GLuint>(size.height), format)) {
            // On failure preSize is emptied, so the next frame sees a size mismatch and tries
            // again.
            preSize = {};
            return;
        }
        preSize = size;
    }
    ffglex::ScopedProgramUse useProgram(preProgram.GetProgramId());
    ffglex::ScopedTextureUnits units;
    UploadFrameUniforms(preProgram);
    UploadParamUniforms(preProgram);
    preProgram.SetUniform("resolution", static_cast<float>(frame.renderSize.width),
                          static_cast<float>(frame.renderSize.height));
    bindHelperInputs(preProgram, units, frame, source);
    drawInto(preTarget);
    frame.restoreOutputViewport();
}

void FXBase::runStateStage(const FrameContext& frame, GLuint source)
{
    const fx::Size size = fx::budgetedSize(frame.outputViewport[2], frame.outputViewport[3], stateScale);
    bool fresh = false;
    if (size != stateSize || !statePair.targets[0].Exists()) {
        statePair.release();
        const auto w = static_cast<GLuint>(size.width);
        const auto h = static_cast<GLuint>(size.height);
        const bool made = statePair.targets[0].Create(w, h, GL_RGBA16F) && statePair.targets[1].Create(w, h, GL_RGBA16F);
        stateSize = made ? size : fx::Size{};
        // fresh is set only when both targets were made, because a failed pair is skipped below.
        fresh = made;
    }
    const double now = clock.time();
    const double elapsed = now - lastStateTime;
    // A reset happens on the first run, on new targets, when the clock goes back or jumps past 1
    // s, or when elapsed is not finite. Otherwise the step is clamped, so an elapsed of 0.5 s
    // gives 1/15.
    const bool reset = lastStateTime < 0.0 || fresh || elapsed < 0.0 || elapsed > 1.0 || !std::isfinite(elapsed);
    stateStep = reset ? 1.0f / 60.0f : static_cast<float>(std::clamp(elapsed, 1.0 / 240.0, 1.0 / 15.0));
    lastStateTime = now;
    // The timing above is updated even when the targets are missing.
    if (!statePair.bothExist())
        return;
    // Both halves are cleared, so the first iteration reads zeros rather than stale state.
    if (reset) {
        statePair.targets[0].Clear();
        statePair.targets[1].Clear();
    }
    // The iterations ping-pong. Each one reads the newest half through bindMemoryInputs and writes
    // the older half, which the flip then makes the newest. After stateIterations passes,
    // newestTarget holds the result.
    for (int k = 0; k < stateIterations; ++k) {
        ffglex::ScopedProgramUse useProgram(stateProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        stateProgram.SetUniformInt("stateIter", k);
        UploadFrameUniforms(stateProgram);
        UploadParamUniforms(stateProgram);
        stateProgram.SetUniform("resolution", static_cast<float>(frame.outputViewport[2]),
                                static_cast<float>(frame.outputViewport[3]));
        bindHelperInputs(stateProgram, units, frame, source);
        // The state pass reads its own previous state and, when there is one, the pre-pass, but no
        // echoes.
        bindMemoryInputs(stateProgram, units, false, true, preEnabled && preTarget.Exists());
        drawInto(statePair.olderTarget());
        statePair.flip();
    }
    frame.restoreOutputViewport();
}

void FXBase::bindMemoryInputs(ffglex::ShaderProgram& program, ffglex::ScopedTextureUnits& units, bool withEchoes,
                              bool withState, bool withPre)
{
    if (withPre) {
        units.Bind(unitPre, preTarget.GetTextureId());
        program.SetUniformInt("preTex", static_cast<int>(unitPre));
        program.SetUniform("preTexel", 1.0f / static_cast<float>(preSize.width),
                           1.0f / static_cast<float>(preSize.height));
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
        const double now = clock.time();
        float ages[4];
        static const char* const names[4] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};
        for (int i = 0; i < 4; ++i) {
            // Newest first; beyond the ring's size the oldest slot repeats.
            const int slot = ((echoWriteIndex - 1 - std::min(i, n - 1)) % n + n) % n;
            units.Bind(unitEcho0 + static_cast<GLuint>(i), echoSlots[slot].GetTextureId());
            program.SetUniformInt(names[i], static_cast<int>(unitEcho0) + i);
            const double age = now - captureTime[slot];
            // If the clock went back, the age is clamped at zero.
            ages[i] = age > 0.0 ? static_cast<float>(age) : 0.0f;
        }
        program.SetUniform("echoAge", ages[0], ages[1], ages[2], ages[3]);
        program.SetUniformInt("echoCount", n);
    }
}

// The recorded sizes are kept. Each stage still rebuilds next time, because each one also checks
// that its first target exists.
void FXBase::releaseMemoryTargets()
{
    for (auto& slot : echoSlots)
        slot.Release();
    preTarget.Release();
    statePair.release();
}
