// The multi-pass frame of FXBase: the order of the stages, the frame clocks,
// the effect's main draw with its helper textures, the up-scaling blit and
// the GL lifecycle of the framework's programs and targets.

#include "framework/FXBase.h"

#include "framework/TextureUnits.h"

#include "PipelineShaders.h"
#include "gltoolkit/ScopedBindings.h"

#include <algorithm>
#include <cmath>

using namespace ffgl;

namespace {

enum Stage { stageStab, stageFields, stageHist, stagePre, stageState, stageMain, stageBlit, stageDebris };

// A host texture we can sample: a 2D texture GL knows, holding a non-empty
// picture inside an allocation no larger than the texture really is. Every
// target size follows from these numbers, so a host that reports more than it
// allocated must not make us allocate for it.
bool usableInput(const TextureDescriptor* input)
{
    if (!input || input->Handle == 0 || input->Width == 0 || input->Height == 0 || input->Width > input->HardwareWidth ||
        input->Height > input->HardwareHeight || !glIsTexture(input->Handle))
        return false;
    GLint width = 0, height = 0;
    {
        ffglex::Scoped2DTextureBinding texture(input->Handle);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    }
    return width > 0 && height > 0 && input->HardwareWidth <= static_cast<GLuint>(width) &&
           input->HardwareHeight <= static_cast<GLuint>(height);
}

} // namespace

// ---------------------------------------------------------------- GL lifecycle

FFUInt32 FXBase::OnGLStart()
{
    const char* vertex = pipeline_shaders::Fullscreen_vert;
    const std::string& quickVertex = GetVertexCode();
    bool ok = maskProgram.Compile(vertex, pipeline_shaders::Mask_frag) &&
              blurProgram.Compile(vertex, pipeline_shaders::Blur_frag) &&
              (!motionPass || motionProgram.Compile(vertex, pipeline_shaders::Motion_frag)) &&
              (!stateEnabled || stateProgram.Compile(quickVertex, BuildFragmentSource(stateShaderSource))) &&
              (!preEnabled || preProgram.Compile(quickVertex, BuildFragmentSource(preShaderSource))) &&
              (historyCount <= 0 || echoProgram.Compile(vertex, pipeline_shaders::EchoCopy_frag)) &&
              physicsProgram.Compile(vertex, pipeline_shaders::Physics_frag) &&
              physicsGradientProgram.Compile(vertex, pipeline_shaders::PhysicsGradient_frag) &&
              stabiliseProgram.Compile(vertex, pipeline_shaders::Stabilise_frag) &&
              fieldSmoothProgram.Compile(vertex, pipeline_shaders::FieldSmooth_frag) &&
              (!genericInertia || inertiaProgram.Compile(vertex, pipeline_shaders::InertiaSmooth_frag));
    return ok ? FF_SUCCESS : FF_FAIL;
}

void FXBase::OnGLStop()
{
    for (ffglex::ShaderProgram* program :
         {&maskProgram, &blurProgram, &motionProgram, &stateProgram, &preProgram, &echoProgram, &physicsProgram,
          &physicsGradientProgram, &stabiliseProgram, &fieldSmoothProgram, &inertiaProgram, &blitProgram,
          &revealProgram})
        program->Release();
    releaseAllTargets();
    releaseDebris();
    fx::releasePooledTarget(scaledTarget);
    perfLog.releaseQueries();

    fieldSize = {};
    stabSize = {};
    echoSize = {};
    preSize = {};
    stateSize = {};
    scaledSize = {};
    echoWriteIndex = 0;
    lastCaptureTime = -1.0;
    lastStateTime = -1.0;
    stabWasActive = false;
    revealWasActive = false;
    blitBroken = false;
    revealBroken = false;
}

// ---------------------------------------------------------------- the frame

FFUInt32 FXBase::OnRender(const ProcessFrameRecord* frameRecord)
{
    if (std::isfinite(GetHostTime()))
        frameTime = GetHostTime();
    FrameContext frame;
    frame.input = ffglqs::FirstInput(frameRecord);
    if (!usableInput(frame.input))
        return FF_FAIL;
    frame.maxU = static_cast<float>(frame.input->Width) / static_cast<float>(frame.input->HardwareWidth);
    frame.maxV = static_cast<float>(frame.input->Height) / static_cast<float>(frame.input->HardwareHeight);

    frame.fieldHeight = fx::fieldHeightFor(static_cast<int>(viewport.width), static_cast<int>(viewport.height));
    if (!prepareFieldTargets(fx::fieldWidth, frame.fieldHeight))
        return FF_FAIL;

    frame.maskMode = static_cast<float>(optionIndex("Mask_Source", 0));
    if (optionIndex("Scope", 1) == 0)
        frame.maskMode = 2.0f;
    frame.lumaKey = paramValue("Luma_Key", 0.12f);

    glGetIntegerv(GL_VIEWPORT, frame.outputViewport);
    const int outW = frame.outputViewport[2];
    const int outH = frame.outputViewport[3];
    perfLog.beginFrameTiming();
    frame.renderScale = fx::renderScaleFactor(optionIndex("Render_Scale", 0), outW, outH);
    frame.renderSize = fx::renderSize(outW, outH, frame.renderScale);
    frame.inertiaPreField =
        genericInertia && static_cast<double>(frame.renderSize.width) * frame.renderSize.height > 4000000.0;
    frame.frameSource = frame.input->Handle;

    fx::markStage(stageStab);
    const float edgeSmooth = paramValue("Edge_Smooth", 0.8f);
    frame.followFactor = std::pow(static_cast<double>(0.9f * edgeSmooth), static_cast<double>(60.0f * frameStep));
    frame.revealWanted =
        motionReveal && optionIndex("Motion_Mode", 0) == 1 && paramValue("Motion", 1.0f) > 0.001f;
    runStabStage(frame);
    setOutputViewport(frame);

    fx::markStage(stageFields);
    runFieldPasses(frame);
    if (motionPass)
        runMotionPass(frame);
    updateFrameStep();
    runPhysicsPasses(frame);
    if (frame.inertiaPreField && paramValue("Inertia", 1.0f) > 0.0f && inertiaTarget.Exists())
        runInertiaPass(frame);
    setOutputViewport(frame);
    afterFieldPasses();

    updateBarClock();
    fx::markStage(stageHist);
    if (historyCount > 0)
        runHistoryStage(frame);
    fx::markStage(stagePre);
    if (preEnabled)
        runPreStage(frame);
    fx::markStage(stageState);
    if (stateEnabled)
        runStateStage(frame);

    fx::markStage(stageMain);
    int materialNumber = 0;
    bool toScaledTarget = false;
    bool toDebris = false;
    {
        GLuint framebuffer = 0;
        fx::Size targetSize;
        const bool offscreen =
            bindMainTarget(frame, framebuffer, targetSize, toScaledTarget, toDebris, materialNumber);
        std::unique_ptr<ffglex::ScopedFramebufferBinding> binding;
        if (offscreen) {
            binding = std::make_unique<ffglex::ScopedFramebufferBinding>(framebuffer);
            glViewport(0, 0, targetSize.width, targetSize.height);
            GLfloat clearColour[4];
            glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
        }
        drawMain(frame, offscreen, targetSize);
    }
    setOutputViewport(frame);

    fx::markStage(stageBlit);
    if (toScaledTarget)
        blitScaledTarget(frame);

    fx::markStage(stageDebris);
    if (toDebris)
        runDebrisPasses(frame, materialNumber);
    setOutputViewport(frame);

    fx::reportPassTimes();
    perfLog.endFrameTiming(outW, outH, frame.renderScale);
    return FF_SUCCESS;
}

void FXBase::setOutputViewport(const FrameContext& frame) const
{
    glViewport(frame.outputViewport[0], frame.outputViewport[1], frame.outputViewport[2], frame.outputViewport[3]);
}

void FXBase::updateFrameStep()
{
    const double now = GetHostTime();
    double step = 1.0 / 60.0;
    // A host time that stands still, goes back or is not a number steps by 1/60.
    if (lastStepTime >= 0.0 && now > lastStepTime && std::isfinite(now))
        step = std::clamp(now - lastStepTime, 1.0 / 240.0, 1.0 / 15.0);
    if (std::isfinite(now))
        lastStepTime = now;
    frameStep = static_cast<float>(step);
}

void FXBase::updateBarClock()
{
    const float phase = GetBarPhase();
    if (!std::isfinite(phase))
        return;
    if (phase < lastBarPhase - 0.5f)
        barCount += 1.0f;
    lastBarPhase = phase;
}

// ---------------------------------------------------------------- the main draw

bool FXBase::bindMainTarget(const FrameContext& frame, GLuint& framebuffer, fx::Size& targetSize,
                            bool& toScaledTarget, bool& toDebris, int& materialNumber)
{
    if (debrisWanted(materialNumber) && prepareDebris(frame.renderSize.width, frame.renderSize.height,
                                                     frame.outputViewport[2], frame.outputViewport[3])) {
        toDebris = true;
        framebuffer = debrisSource.framebufferId();
        targetSize = frame.renderSize;
        return true;
    }
    if (frame.renderScale < 0.999f) {
        if (!blitProgram.IsReady() && !blitBroken &&
            !blitProgram.Compile(pipeline_shaders::Fullscreen_vert, pipeline_shaders::Blit_frag))
            blitBroken = true;
        if (blitProgram.IsReady() &&
            fx::acquirePooledTarget(scaledTarget, frame.renderSize.width, frame.renderSize.height)) {
            scaledSize = frame.renderSize;
            toScaledTarget = true;
            framebuffer = scaledTarget.framebufferId();
            targetSize = frame.renderSize;
            return true;
        }
        scaledSize = {};
    }
    return false;
}

void FXBase::bindHelperInputs(ffglex::ShaderProgram& program, ffglex::ScopedTextureUnits& units,
                              const FrameContext& frame)
{
    units.Bind(unitInput, frame.frameSource);
    program.SetUniformInt("inputTexture", unitInput);
    program.SetUniform("maxUV", frame.maxU, frame.maxV);
    program.SetUniform("fieldTexel", 1.0f / fx::fieldWidth, 1.0f / static_cast<float>(frame.fieldHeight));
    units.Bind(unitMaskField, fieldPair.newestTarget().GetTextureId());
    program.SetUniformInt("maskField", unitMaskField);
    program.SetUniform("beatClock", barCount + GetBarPhase());
    if (motionPass) {
        units.Bind(unitMotionField, motionPair.newestTarget().GetTextureId());
        program.SetUniformInt("motionField", unitMotionField);
    }
    units.Bind(unitPhysField, physicsPair.newestTarget().GetTextureId());
    program.SetUniformInt("physField", unitPhysField);
}

void FXBase::drawMain(const FrameContext& frame, bool overrideResolution, const fx::Size& targetSize)
{
    ffglex::ScopedProgramUse useProgram(mainProgram.GetProgramId());
    ffglex::ScopedTextureUnits units;

    bindHelperInputs(mainProgram, units, frame);
    if (overrideResolution)
        mainProgram.SetUniform("resolution", static_cast<float>(targetSize.width),
                               static_cast<float>(targetSize.height));
    if (genericInertia) {
        if (frame.inertiaPreField) {
            units.Bind(unitInertiaField, inertiaTarget.GetTextureId());
            mainProgram.SetUniformInt("inertiaField", unitInertiaField);
        }
        mainProgram.SetUniform("fxInertiaPre", frame.inertiaPreField ? 1.0f : 0.0f);
    }
    if (motionReveal && revealPair.newestTarget().Exists()) {
        units.Bind(unitRevealField, revealPair.newestTarget().GetTextureId());
        mainProgram.SetUniformInt("revealField", unitRevealField);
    }
    bindMemoryInputs(mainProgram, units, historyCount > 0 && echoSize.width > 0, stateEnabled && statePair.bothExist(),
                     preEnabled && preTarget.Exists());

    beforeEffectDraw();
    quad.Draw();
    afterEffectDraw();
}

void FXBase::blitScaledTarget(const FrameContext& frame)
{
    setOutputViewport(frame);
    ffglex::ScopedProgramUse useProgram(blitProgram.GetProgramId());
    ffglex::ScopedTextureUnits units;
    units.Bind(0, scaledTarget.textureId());
    blitProgram.SetUniformInt("src", 0);
    quad.Draw();
}

void FXBase::drawInto(ffglex::RenderTarget& target)
{
    ffglex::ScopedFramebufferBinding binding(target.GetFramebufferId());
    target.ApplyViewport();
    quad.Draw();
}
