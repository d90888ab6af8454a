// A test module whose effect switches on echoes, the pre-pass and the memory
// texture, and writes what they hold into its output so tests can read the
// framework's effect-memory passes back.

#include "framework/FXBase.h"
#include "host/PluginInfo.h"

#include "FXMemoryShader.h"

namespace {

class FXMemory : public FXBase {
public:
    FXMemory()
    {
        RegisterParam(ffglqs::ParamRange::Create("Show", 0.0f, {0.0f, 7.0f}));
        // Echo and memory targets at half the output, pre-pass at full size
        // for small outputs: the passes leave three different viewports behind.
        EnableHistory(2, 0.5f, 0.1f);
        EnablePre(0.5f);
        EnableState(0.5f, 3);
        configureEffect(memory_shaders::FXMemory_glsl);
    }
};

const PluginIdentity kIdentity = {"VKFM", "Vesk FX Memory", "", "", 1, 0};

PluginInfo pluginInfo(CreateInstance<FXMemory>, kIdentity);

} // namespace
