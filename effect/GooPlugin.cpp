// Registration of the module: identity, version and the factory.

#include "effect/Goo.h"
#include "host/PluginInfo.h"

namespace {

const PluginIdentity kIdentity = {"VKGO", "Vesk Goo", "", "", 1, 0};

PluginInfo pluginInfo(CreateInstance<Goo>, kIdentity);

} // namespace
