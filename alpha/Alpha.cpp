#include "alpha/Alpha.h"

#include "framework/TextureUnits.h"

#include "AlphaShader.h"

using ffglqs::ParamOption;
using ffglqs::ParamRange;

namespace {

std::shared_ptr<ParamRange> colourParam(const char* name, ffgl::FFUInt32 type, float value)
{
    return std::make_shared<ParamRange>(name, type, value, ffglqs::ValueRange{0.0f, 1.0f});
}

} // namespace

Alpha::Alpha()
{
    RegisterParam(ParamOption::Create("Mode", {{"Difference", 0.0f}, {"Chroma", 0.0f}, {"Luma", 0.0f}}, 0));
    RegisterParam(ParamOption::Create("View", {{"Keyed", 0.0f}, {"Matte", 0.0f}, {"Plate", 0.0f}}, 0));
    // Takes the plate from the frames from now on.
    RegisterParam(ffglqs::ParamTrigger::Create("Learn"));
    // Difference key.
    RegisterParam(ParamRange::Create("Threshold", 0.5f, {0.0f, 1.0f}));
    RegisterParam(ParamRange::Create("Shadows", 0.5f, {0.0f, 1.0f}));
    RegisterParam(ParamRange::Create("Adapt", 0.5f, {0.0f, 1.0f}));
    // Chroma key: a typical lit green screen.
    RegisterParam(colourParam("Key_Red", ffgl::FF_TYPE_RED, 0.2f));
    RegisterParam(colourParam("Key_Green", ffgl::FF_TYPE_GREEN, 0.65f));
    RegisterParam(colourParam("Key_Blue", ffgl::FF_TYPE_BLUE, 0.25f));
    RegisterParam(ParamRange::Create("Tolerance", 0.3f, {0.0f, 1.0f}));
    RegisterParam(ParamRange::Create("Softness", 0.5f, {0.0f, 1.0f}));
    RegisterParam(ParamRange::Create("Spill", 1.0f, {0.0f, 1.0f}));
    // Luma key.
    RegisterParam(ParamRange::Create("Luma_Min", 0.08f, {0.0f, 1.0f}));
    RegisterParam(ParamRange::Create("Luma_Max", 0.2f, {0.0f, 1.0f}));
    // The matte's edge, in every mode.
    RegisterParam(ParamRange::Create("Choke", 0.0f, {-1.0f, 1.0f}));
    RegisterParam(ParamRange::Create("Edge_Softness", 0.0f, {0.0f, 1.0f}));
    RegisterParam(ParamRange::Create("Smoothing", 0.5f, {0.0f, 1.0f}));

    // None of the common groups mean anything for a keyer, and its shader
    // reads none of the helper stages.
    fx::EffectConfig config;
    config.motion = false;
    config.debris = false;
    config.edgeSmooth = false;
    config.inertia = false;
    config.person = false;
    config.renderScale = false;
    config.stabiliser = false;
    config.maskField = false;
    config.bodyPhysics = false;
    configureEffect(std::string(key_main_shaders::KeyChroma_glsl) + key_main_shaders::Alpha_glsl, config);
}

Alpha::~Alpha() = default;

ffgl::FFUInt32 Alpha::OnGLStart()
{
    if (FXBase::OnGLStart() != ffgl::FF_SUCCESS)
        return ffgl::FF_FAIL;
    return stages.start() ? ffgl::FF_SUCCESS : ffgl::FF_FAIL;
}

void Alpha::OnGLStop()
{
    stages.stop();
    FXBase::OnGLStop();
    lastMode = -1;
}

void Alpha::runOwnStages(const fx::FrameContext& frame, GLuint source)
{
    alpha::KeyControls controls;
    controls.mode = optionIndex("Mode", alpha::modeDifference);
    // A difference key starts from a fresh plate when asked, and when it is
    // chosen again (its plate stopped following while another mode ran).
    if (paramValue("Learn", 0.0f) > 0.5f || (controls.mode == alpha::modeDifference && lastMode != controls.mode))
        stages.learn();
    lastMode = controls.mode;
    controls.threshold = paramValue("Threshold", 0.5f);
    controls.shadows = paramValue("Shadows", 0.5f);
    controls.adapt = paramValue("Adapt", 0.5f);
    controls.key[0] = paramValue("Key_Red", 0.2f);
    controls.key[1] = paramValue("Key_Green", 0.65f);
    controls.key[2] = paramValue("Key_Blue", 0.25f);
    controls.tolerance = paramValue("Tolerance", 0.3f);
    controls.softness = paramValue("Softness", 0.5f);
    controls.lumaMin = paramValue("Luma_Min", 0.08f);
    controls.lumaMax = paramValue("Luma_Max", 0.2f);
    controls.choke = paramValue("Choke", 0.0f);
    controls.edgeSoftness = paramValue("Edge_Softness", 0.0f);
    controls.smoothing = paramValue("Smoothing", 0.5f);
    controls.step = getFrameStep();
    stages.run(frame, source, controls);
}

void Alpha::bindOwnInputs(ffglex::ShaderProgram& program, ffglex::ScopedTextureUnits& units)
{
    units.Bind(effectUnits[0], stages.matte());
    program.SetUniformInt("keyMatte", static_cast<int>(effectUnits[0]));
    units.Bind(effectUnits[1], stages.plate());
    program.SetUniformInt("keyPlate", static_cast<int>(effectUnits[1]));
    // The key colour's chroma basis and strongest channel, as the passes'
    // keyBasis works them out (KeyChroma.glsl).
    const float key[3] = {paramValue("Key_Red", 0.2f), paramValue("Key_Green", 0.65f), paramValue("Key_Blue", 0.25f)};
    const alpha::KeyBasis basis = alpha::keyBasis(key);
    program.SetUniform("keyE1", basis.e1[0], basis.e1[1], basis.e1[2]);
    program.SetUniform("keyE2", basis.e2[0], basis.e2[1], basis.e2[2]);
    program.SetUniform("keyPrimary", basis.primary == 0 ? 1.0f : 0.0f, basis.primary == 1 ? 1.0f : 0.0f,
                       basis.primary == 2 ? 1.0f : 0.0f);
}
