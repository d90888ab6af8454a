// FXBase construction and configuration: the common parameters, the
// configuration switches and the composition of the effect's shaders.

#include "framework/FXBase.h"

#include "framework/Composition.h"
#include "framework/MotionParams.h"

#include <algorithm>

using ffglqs::ParamOption;
using ffglqs::ParamRange;

FXBase::FXBase()
{
    // Exactly one input, the only one the frame pipeline reads.
    SetMinInputCount(1);
    SetMaxInputCount(1);
}

FXBase::~FXBase() = default;

// The memory switches must come before configureEffect, which composes the pre and memory sources
// only for passes that are already on.
void FXBase::EnableHistory(int count, float scale, float interval) { memory.enableHistory(count, scale, interval); }

void FXBase::EnablePre(float scale, double pixelBudget, int fixedWidth, int fixedHeight)
{
    memory.enablePre(scale, pixelBudget, fixedWidth, fixedHeight);
}

void FXBase::EnableState(float scale, int iterations) { memory.enableState(scale, iterations); }

void FXBase::configureEffect(const std::string& effectSource, const fx::EffectConfig& requested)
{
    effectConfig = requested;
    // What the chosen groups read: debris and inertia move with the body
    // physics, which reads the mask field.
    effectConfig.bodyPhysics = effectConfig.bodyPhysics || effectConfig.debris || effectConfig.inertia;
    effectConfig.maskField = effectConfig.maskField || effectConfig.bodyPhysics;
    // Clamped to the material rows 0..9 and written back, so getConfig reports the value in use;
    // 12 becomes 9.
    autoMaterial = std::clamp(effectConfig.autoMaterial, 0, 9);
    effectConfig.autoMaterial = autoMaterial;

    // An effect that brings its own "Motion_Sens" handles motion itself.
    if (!effectConfig.motion || FindParam("Motion_Sens")) {
        motionReveal = false;
    } else {
        // Only this branch turns on the reveal and the motion pass and registers the motion group;
        // otherwise both stay false.
        motionReveal = true;
        RegisterParam(ParamOption::Create("Motion_Mode", {{"No Motion", 0.0f}, {"Motion", 0.0f}}, 0));
        RegisterParam(ParamRange::Create("Motion", 1.0f, {0.0f, 1.0f}));
        RegisterParam(ParamRange::Create("Motion_Sens", fx::motionSensDefault, {0.0f, 1.0f}));
        RegisterParam(ParamRange::Create("Motion_Decay", fx::motionDecayDefault, {0.0f, 0.99f}));
        motionPass = true;
    }

    // Generic inertia is composed in only when inertia is on and fx::handlesInertiaItself does not
    // report the effect source as handling it.
    genericInertia = effectConfig.inertia && !fx::handlesInertiaItself(effectSource);

    // Each common parameter is registered only under its switch; paramValue and optionIndex give
    // the frame its defaults when a parameter is absent.
    if (effectConfig.studio3D)
        RegisterParam(ParamRange::Create("Studio_3D", 0.0f, {0.0f, 1.0f}));

    if (effectConfig.debris) {
        RegisterParam(ParamRange::Create("Debris", 0.35f, {0.0f, 1.0f}));
        RegisterParam(ParamRange::Create("Collide", 1.0f, {0.0f, 1.0f}));
        RegisterParam(ParamRange::Create("Ground", 1.0f, {0.0f, 1.0f}));
        // Index 0 turns debris off and 1 uses autoMaterial; from 2 on, debrisWanted maps index - 2
        // to a material row, so Fragment is row 0 and Digital row 9.
        RegisterParam(ParamOption::Create("Material",
                                          {{"None", 0.0f},
                                           {"Auto", 0.0f},
                                           {"Fragment", 0.0f},
                                           {"Solid", 0.0f},
                                           {"Leaf Paper", 0.0f},
                                           {"Water", 0.0f},
                                           {"Viscous", 0.0f},
                                           {"Gas Fire", 0.0f},
                                           {"Light", 0.0f},
                                           {"Sparks", 0.0f},
                                           {"Sand Dust", 0.0f},
                                           {"Digital", 0.0f}},
                                          0));
    }
    if (effectConfig.edgeSmooth)
        RegisterParam(ParamRange::Create("Edge_Smooth", 0.8f, {0.0f, 1.0f}));
    if (effectConfig.inertia)
        RegisterParam(ParamRange::Create("Inertia", 1.0f, {0.0f, 2.0f}));
    if (effectConfig.person) {
        // Defaults follow the mask preset: FullFrame starts on the Full Frame scope, and
        // PersonByLuma starts on the luma key source.
        const int scopeDefault = effectConfig.maskPreset == fx::MaskPreset::FullFrame ? 0 : 1;
        const int maskSourceDefault = effectConfig.maskPreset == fx::MaskPreset::PersonByLuma ? 1 : 0;
        RegisterParam(ParamOption::Create("Scope", {{"Full Frame", 0.0f}, {"Person", 0.0f}}, scopeDefault));
        RegisterParam(ParamOption::Create("Mask_Source", {{"Alpha (VeskAlpha)", 0.0f}, {"Luma Key", 0.0f}},
                                          maskSourceDefault));
        RegisterParam(ParamRange::Create("Luma_Key", 0.12f, {0.0f, 1.0f}));
    }
    if (effectConfig.renderScale)
        RegisterParam(
            ParamOption::Create("Render_Scale", {{"Auto", 0.0f}, {"Full", 0.0f}, {"75%", 0.0f}, {"50%", 0.0f}}, 0));

    // Display names swap underscores for spaces, so Motion_Sens shows as Motion Sens; this also
    // covers the effect's own parameters, registered before this call.
    const auto& all = GetParams();
    for (size_t i = 0; i < all.size(); ++i) {
        std::string display = all[i]->GetName();
        std::replace(display.begin(), display.end(), '_', ' ');
        SetDisplayName(static_cast<ffgl::FFUInt32>(i), display, false);
    }

    fx::CompositionSwitches switches;
    switches.genericInertia = genericInertia;
    switches.withStudio3D = effectConfig.studio3D;
    switches.motionReveal = motionReveal;
    // The common library reads these; without the parameter the shader gets
    // the value the frame pipeline uses in its place.
    for (const auto& stand : fx::commonUniformFallbacks())
        if (!FindParam(stand.name))
            switches.fallbacks.push_back(stand);
    // The pre and memory sources are composed only for passes that are on and stay empty
    // otherwise; the main source becomes the fragment code that compileMainVariant rebuilds its
    // variants from.
    mainShaderSource = fx::composeMainSource(effectSource, switches);
    if (memory.preOn())
        preShaderSource = fx::composePreSource(effectSource, switches);
    if (memory.stateOn())
        stateShaderSource = fx::composeStateSource(effectSource, switches);
    SetFragmentCode(mainShaderSource);
}

// A missing parameter gives the fallback, so the frame runs whether or not its group was
// registered.
float FXBase::paramValue(const char* name, float fallback) const
{
    auto param = FindParam(name);
    return param ? param->Get() : fallback;
}

int FXBase::optionIndex(const char* name, int fallback) const
{
    auto option = FindOptionParam(name);
    return option ? option->GetSelectedIndex() : fallback;
}
