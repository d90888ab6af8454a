// A test module that is Vesk Goo with the earlier slime shader text kept
// with the tests: the same parameters and framework, so the two modules fed
// the same frames draw pictures that must be equal.

#include "framework/FXBase.h"
#include "host/PluginInfo.h"

#include "GooReferenceShader.h"

namespace {

using ffglqs::ParamOption;
using ffglqs::ParamRange;

class GooReference : public FXBase {
public:
    GooReference()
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
        fx::EffectConfig config;
        config.autoMaterial = 4;
        configureEffect(reference_shaders::Goo_glsl, config);
    }
};

const PluginIdentity kIdentity = {"VKGR", "Vesk Goo Reference", "", "", 1, 0};

PluginInfo pluginInfo(CreateInstance<GooReference>, kIdentity);

} // namespace
