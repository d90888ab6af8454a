#include "effect/Goo.h"

#include "GooShader.h"

using ffglqs::ParamOption;
using ffglqs::ParamRange;

Goo::Goo()
{
    RegisterParam(ParamOption::Create(
        "Palette",
        {{"Purple", 0.0f}, {"Green", 0.0f}, {"Black Oil", 0.0f}, {"Pink Chrome", 0.0f}, {"Blood", 0.0f}}, 0));
    RegisterParam(ParamRange::Create("Thickness", 0.5f, {0.0f, 1.0f}));
    RegisterParam(ParamRange::Create("Drips", 0.55f, {0.0f, 1.0f}));
    RegisterParam(ParamRange::Create("Drip_Length", 0.6f, {0.0f, 1.0f}));
    RegisterParam(ParamRange::Create("Flow", 0.6f, {0.0f, 3.0f}));
    RegisterParam(ParamRange::Create("Gloss", 0.7f, {0.0f, 1.0f}));
    RegisterParam(ParamRange::Create("Iridescence", 0.3f, {0.0f, 1.0f}));
    RegisterParam(ParamRange::Create("Body_Dim", 0.0f, {0.0f, 1.0f}));
    RegisterParam(ParamRange::Create("Volume_3D", 0.0f, {0.0f, 1.0f}));

    // Every common group and stage; "Viscous" debris under "Auto"; person
    // scope keyed by alpha.
    fx::EffectConfig config;
    config.autoMaterial = 4;
    config.volumeParam = "Volume_3D";
    // Away from the person and the band around their outline the shader
    // computes no slime height and writes transparent black.
    config.emptyBelowWideBlur = 0.004f;
    configureEffect(goo_shaders::Goo_glsl, config);
}

Goo::~Goo() = default;
