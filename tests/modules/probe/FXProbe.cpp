// A test module built on the effect framework whose effect shows the
// framework's helper fields instead of an effect picture.

#include "framework/FXBase.h"
#include "host/PluginInfo.h"

#include "FXProbeShader.h"

namespace {

class FXProbe : public FXBase {
public:
    FXProbe()
    {
        RegisterParam(ffglqs::ParamRange::Create("Probe", 0.0f, {0.0f, 5.0f}));
        configureEffect(probe_shaders::FXProbe_glsl, false, 4, 0);
    }

    void beforeEffectDraw() override { GetMainProgram().SetUniform("probeFrameStep", getFrameStep()); }
};

const PluginIdentity kIdentity = {"VKFP", "Vesk FX Probe", "", "", 1, 0};

PluginInfo pluginInfo(CreateInstance<FXProbe>, kIdentity);

} // namespace
