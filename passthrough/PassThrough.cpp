// A module that draws the host's input unchanged through a quick-start
// effect: the reference picture for tests and the speed baseline of benchmarks.

#include "host/PluginInfo.h"
#include "quickstart/Effect.h"

#include "PassThroughShader.h"
#include "VeskVersion.h"

namespace {

class PassThrough : public ffglqs::Effect {
public:
    PassThrough() { SetFragmentCode(passthrough_shaders::PassThrough_glsl); }
};

const PluginIdentity kIdentity = {"VKPT", "Vesk PassThrough", "", "", VESK_VERSION_MAJOR, VESK_VERSION_MINOR};

PluginInfo pluginInfo(CreateInstance<PassThrough>, kIdentity);

} // namespace
