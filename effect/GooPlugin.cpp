// Registration of the module: identity, version and the factory.

#include "host/Plugin.h"
#include "host/PluginInfo.h"

namespace {

// Placeholder effect until the slime effect lands: no parameters, draws nothing.
class MinimalEffect : public CFFGLPlugin {
};

const PluginIdentity kIdentity = {"VKGO", "Vesk Goo", "", "", 1, 0};

PluginInfo pluginInfo(CreateInstance<MinimalEffect>, kIdentity);

} // namespace
