// The multi-pass frame of FXBase: the order of the stages and what flows
// between them, the frame clocks, the effect's main draw and the GL
// lifecycle of the stages.

#include "framework/FXBase.h"

#include "framework/MotionDecay.h"
#include "framework/MotionParams.h"
#include "framework/PassTimes.h"
#include "framework/TextureUnits.h"

#include "gltoolkit/ScopedBindings.h"
#include "gltoolkit/TextureTarget.h"

#include <algorithm>
#include <cmath>
#include <optional>

using namespace ffgl;

namespace {

// A host texture we can sample: a 2D texture GL knows, holding a non-empty
// picture inside an allocation no larger than the texture really is. Every
// target size follows from these numbers, so a host that reports more than it
// allocated must not make us allocate for it.
bool usableInput(const TextureDescriptor* input)
{
    if (!input || input->Handle == 0 || input->Width == 0 || input->Height == 0 || input->Width > input->HardwareWidth ||
        input->Height > input->HardwareHeight || !ffglex::IsTexture2D(input->Handle))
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
    // Only the stages the effect's configuration asks for.
    const bool ok = (!effectConfig.maskField || maskField.start()) && (!motionPass || motionField.start()) &&
                    memory.start(*this, preShaderSource, stateShaderSource) &&
                    (!effectConfig.bodyPhysics || bodyPhysics.start(genericInertia)) &&
                    (!usesStabiliser() || stabiliser.start());
    // Every variant the frame may choose is built now, with the instance:
    // built on first use, a parameter moved during a show would stall that
    // frame for a compile. One that fails to build leaves the full program.
    if (ok && effectConfig.volumeParam)
        for (int index = motionReveal ? 1 : 2; index < 4; ++index)
            compileMainVariant(index);
    if (ok && effectConfig.emptyBelowWideBlur >= 0.0f && mainTiles.start()) {
        compileMainVariant(variantTiles | variantRevealOff);
        if (effectConfig.volumeParam)
            compileMainVariant(variantTiles | variantRevealOff | variantVolumeOff);
    }
    return ok ? FF_SUCCESS : FF_FAIL;
}

void FXBase::OnGLStop()
{
    for (int i = 0; i < mainVariantCount; ++i) {
        mainVariants[i].Release();
        mainVariantBroken[i] = false;
    }
    stabiliser.stop();
    revealTrail.stop();
    maskField.stop();
    motionField.stop();
    bodyPhysics.stop();
    memory.stop();
    mainTiles.stop();
    scaledOutput.stop();
    debris.stop();
    perfLog.releaseQueries();
    fieldSize = {};
}

// ---------------------------------------------------------------- the frame

FFUInt32 FXBase::OnRender(const ProcessFrameRecord* frameRecord)
{
    clock.takeHostTime(GetHostTime());
    fx::FrameContext frame;
    frame.quad = &quad;
    frame.input = ffglqs::FirstInput(frameRecord);
    if (!usableInput(frame.input))
        return FF_FAIL;
    frame.maxU = static_cast<float>(frame.input->Width) / static_cast<float>(frame.input->HardwareWidth);
    frame.maxV = static_cast<float>(frame.input->Height) / static_cast<float>(frame.input->HardwareHeight);

    frame.fieldHeight = fx::fieldHeightFor(static_cast<int>(viewport.width), static_cast<int>(viewport.height));
    if (!prepareFieldStages({fx::fieldWidth, frame.fieldHeight}))
        return FF_FAIL;

    frame.maskMode = static_cast<float>(optionIndex("Mask_Source", 0));
    if (optionIndex("Scope", 1) == 0)
        frame.maskMode = 2.0f;
    frame.lumaKey = paramValue("Luma_Key", 0.12f);

    glGetIntegerv(GL_VIEWPORT, frame.outputViewport);
    const int outW = frame.outputWidth();
    const int outH = frame.outputHeight();
    perfLog.beginFrameTiming();
    frame.renderScale = fx::renderScaleFactor(optionIndex("Render_Scale", 0), outW, outH);
    frame.renderSize = fx::renderSize(outW, outH, frame.renderScale);
    frame.inertiaPreField =
        genericInertia && static_cast<double>(frame.renderSize.width) * frame.renderSize.height > 4000000.0;
    const float edgeSmooth = paramValue("Edge_Smooth", 0.8f);
    // The smoothing follows last frame's step: this frame's is taken after the motion pass.
    frame.followFactor = std::pow(static_cast<double>(0.9f * edgeSmooth), static_cast<double>(60.0f * clock.step()));
    frame.revealWanted =
        motionReveal && optionIndex("Motion_Mode", 0) == 1 && paramValue("Motion", 1.0f) > 0.001f;

    // Input -> frame source (stabilised copy) and the reveal trail behind it.
    fx::markStage(fx::stageStab);
    const bool stabilise =
        effectConfig.stabiliser && optionIndex("Scope", 1) == 1 && paramValue("Edge_Smooth", 0.8f) > 0.001f;
    const GLuint source = usesStabiliser() ? stabiliser.run(frame, stabilise || frame.revealWanted)
                                           : frame.input->Handle;
    // The reveal trail and the motion pass read the motion group alike.
    const float motionSens = paramValue("Motion_Sens", fx::motionSensDefault);
    const float motionDecay = fx::motionDecayFor(paramValue("Motion_Decay", fx::motionDecayDefault), clock.step());
    revealTrail.run(frame, stabiliser, frame.revealWanted, motionSens, motionDecay);

    // Frame source -> mask field -> motion field; field -> body physics.
    fx::markStage(fx::stageFields);
    if (effectConfig.maskField)
        maskField.run(frame, source, paramValue("Edge_Smooth", 0.8f) > 0.001f);
    if (motionPass)
        motionField.run(frame, source, motionSens, motionDecay);
    clock.advanceStep(GetHostTime());
    if (effectConfig.bodyPhysics) {
        bodyPhysics.run(frame, maskField.field(), clock.step(), paramValue("Inertia", 1.0f));
        if (frame.inertiaPreField && paramValue("Inertia", 1.0f) > 0.0f)
            bodyPhysics.runInertiaField(frame);
    }
    afterFieldPasses();
    runOwnStages(frame, source);

    clock.advanceBars(GetBarPhase());
    fx::EffectInputs inputs;
    inputs.source = source;
    inputs.field = effectConfig.maskField ? maskField.field() : 0;
    inputs.motion = motionPass ? motionField.motion() : 0;
    inputs.displacement = effectConfig.bodyPhysics ? bodyPhysics.displacement() : 0;
    inputs.beatClock = clock.beatClock(GetBarPhase());

    // Everything so far -> the effect's memory: echoes, pre-pass, memory texture.
    fx::markStage(fx::stageHist);
    if (memory.historyOn())
        memory.runEchoes(frame, *this, source, clock.time());
    fx::markStage(fx::stagePre);
    if (memory.preOn())
        memory.runPre(frame, *this, inputs);
    fx::markStage(fx::stageState);
    if (memory.stateOn())
        memory.runState(frame, *this, inputs, clock.time());

    // Everything so far -> the effect's main draw, into the host's
    // framebuffer, the reduced-size target or the debris source.
    fx::markStage(fx::stageMain);
    int materialNumber = 0;
    const MainTarget target = chooseMainTarget(frame, materialNumber);
    drawMain(frame, inputs,
             target == MainTarget::Debris   ? debris.sourceFramebuffer()
             : target == MainTarget::Scaled ? scaledOutput.framebuffer()
                                            : 0);

    // Reduced-size picture -> host framebuffer.
    fx::markStage(fx::stageBlit);
    if (target == MainTarget::Scaled)
        scaledOutput.run(frame);

    // Debris source and the body -> host framebuffer, pieces around the picture.
    fx::markStage(fx::stageDebris);
    if (target == MainTarget::Debris) {
        fx::DebrisInputs debrisInputs;
        debrisInputs.field = inputs.field;
        debrisInputs.displacement = inputs.displacement;
        debrisInputs.motion = inputs.motion;
        fx::DebrisControls controls;
        controls.material = materialNumber;
        controls.amount = paramValue("Debris", 0.0f);
        controls.inertia = paramValue("Inertia", 1.0f);
        controls.collide = paramValue("Collide", 1.0f);
        controls.ground = paramValue("Ground", 1.0f);
        debris.run(frame, debrisInputs, controls, clock.step());
    }

    fx::reportPassTimes();
    perfLog.endFrameTiming(outW, outH, frame.renderScale);
    return FF_SUCCESS;
}

bool FXBase::prepareFieldStages(fx::Size size)
{
    if (fieldSize == size)
        return true;
    // The size is recorded only once every stage has its targets, so a
    // failure is tried again on the next frame.
    fieldSize = {};
    if ((effectConfig.maskField && !maskField.resize(size)) || (motionPass && !motionField.resize(size)) ||
        (effectConfig.bodyPhysics && !bodyPhysics.resize(size)))
        return false;
    clock.restartStep();
    fieldSize = size;
    return true;
}

// ---------------------------------------------------------------- the main draw

FXBase::MainTarget FXBase::chooseMainTarget(const fx::FrameContext& frame, int& materialNumber)
{
    if (debrisWanted(materialNumber) &&
        debris.prepare(frame.renderSize, fx::Size{frame.outputWidth(), frame.outputHeight()}))
        return MainTarget::Debris;
    if (frame.renderScale < 0.999f) {
        if (scaledOutput.prepare(frame.renderSize))
            return MainTarget::Scaled;
    }
    return MainTarget::Host;
}

bool FXBase::debrisWanted(int& materialNumber) const
{
    if (!effectConfig.debris)
        return false;
    const int index = optionIndex("Material", 0);
    if (index == 0 || paramValue("Debris", 0.0f) <= 0.001f)
        return false;
    materialNumber = std::clamp(index > 1 ? index - 2 : autoMaterial, 0, 9);
    return true;
}

int FXBase::mainVariantIndex(bool tiles) const
{
    // Judged on the values the parameter uniforms carry, with the shader's
    // own tests, so a variant is chosen only where its picture is the same.
    int index = tiles ? variantTiles : 0;
    if (effectConfig.volumeParam) {
        const std::shared_ptr<ffglqs::Param> volume = FindParam(effectConfig.volumeParam);
        if (volume && volume->Get() <= 0.001f)
            index |= variantVolumeOff;
    }
    if ((effectConfig.volumeParam || tiles) && revealOffThisFrame())
        index |= variantRevealOff;
    return index;
}

ffglex::ShaderProgram* FXBase::mainVariant(int index)
{
    if (index == 0)
        return &mainProgram;
    if (mainVariantBroken[index])
        return nullptr;
    if (mainVariants[index].GetProgramId() == 0 && !compileMainVariant(index))
        return nullptr;
    return &mainVariants[index];
}

bool FXBase::revealOffThisFrame() const
{
    const std::shared_ptr<ffglqs::Param> motion = FindParam("Motion");
    const float mode = static_cast<float>(optionIndex("Motion_Mode", 0));
    return !motionReveal || !motion || !(mode > 0.5f && motion->Get() > 0.001f);
}

bool FXBase::mainTilesApply(const fx::FrameContext& frame, GLuint source) const
{
    // The whole frame as the person shows the effect everywhere. The source
    // must be a target of ours, whose sampling (clamped, linear, one level)
    // the tile pass can follow; a host's texture may have any.
    if (effectConfig.emptyBelowWideBlur < 0.0f || !effectConfig.maskField || frame.maskMode > 1.5f ||
        source == frame.input->Handle || genericInertia)
        return false;
    const bool studioOff = !effectConfig.studio3D || paramValue("Studio_3D", 0.0f) <= 0.001f;
    return studioOff && revealOffThisFrame();
}

bool FXBase::compileMainVariant(int index)
{
    std::string defines;
    if (index & variantVolumeOff)
        defines += "#define FX_VOLUME_OFF 1\n";
    if (index & variantRevealOff)
        defines += "#define FX_REVEAL_OFF 1\n";
    std::string source = BuildFragmentSource(GetFragmentCode());
    // After the #version line, which must come first.
    const size_t lineEnd = source.compare(0, 8, "#version") == 0 ? source.find('\n') : std::string::npos;
    source.insert(lineEnd == std::string::npos ? 0 : lineEnd + 1, defines);
    const bool built = (index & variantTiles)
                           ? mainVariants[index].Compile(fx::MainTiles::vertexStage(GetVertexCode()).c_str(),
                                                         fx::MainTiles::geometryStage().c_str(), source.c_str())
                           : mainVariants[index].Compile(GetVertexCode(), source);
    if (!built) {
        mainVariantBroken[index] = true;
        return false;
    }
    return true;
}

void FXBase::drawMain(const fx::FrameContext& frame, const fx::EffectInputs& inputs, GLuint offscreenFramebuffer)
{
    const bool offscreen = offscreenFramebuffer != 0;
    std::optional<ffglex::ScopedDrawTarget> into;
    if (offscreen) {
        into.emplace(offscreenFramebuffer, frame.renderSize.width, frame.renderSize.height);
        GLfloat clearColour[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    }

    // The split by tiles clears the destination; its program is known to
    // exist before that.
    ffglex::ShaderProgram* tiled = mainTilesApply(frame, inputs.source) ? mainVariant(mainVariantIndex(true)) : nullptr;
    const bool tiles =
        tiled && mainTiles.prepare(frame, inputs.source,
                                   inputs.source == stabiliser.newest() ? stabiliser.busyBlocks() : 0, inputs.field,
                                   effectConfig.emptyBelowWideBlur);
    ffglex::ShaderProgram* chosen = tiles ? tiled : mainVariant(mainVariantIndex(false));
    ffglex::ShaderProgram& program = chosen ? *chosen : mainProgram;
    ffglex::ScopedProgramUse useProgram(program.GetProgramId());
    if (&program != &mainProgram) {
        UploadFrameUniforms(program);
        UploadParamUniforms(program);
    }
    ffglex::ScopedTextureUnits units;
    fx::bindEffectInputs(program, units, frame, inputs);
    if (offscreen)
        program.SetUniform("resolution", static_cast<float>(frame.renderSize.width),
                               static_cast<float>(frame.renderSize.height));
    if (genericInertia) {
        if (frame.inertiaPreField) {
            units.Bind(unitInertiaField, bodyPhysics.inertiaField());
            program.SetUniformInt("inertiaField", unitInertiaField);
        }
        program.SetUniform("fxInertiaPre", frame.inertiaPreField ? 1.0f : 0.0f);
    }
    if (motionReveal && revealTrail.trail() != 0) {
        units.Bind(unitRevealField, revealTrail.trail());
        program.SetUniformInt("revealField", unitRevealField);
    }
    memory.bindForMainDraw(program, units, clock.time());
    bindOwnInputs(program, units);

    beforeEffectDraw();
    if (tiles) {
        mainTiles.draw(program, unitMainTiles, quad);
    } else {
        fx::markStagePart(fx::partMainDraw);
        quad.Draw();
    }
    afterEffectDraw();
    if (tiles)
        fx::TileSplit::leaveProgram();
}
