// Registration of the module: identity, version and the factory.

#include "alpha/Alpha.h"
#include "host/PluginInfo.h"

namespace {

const PluginIdentity kIdentity = {"VKAL", "Vesk Alpha", "", "", 1, 0};

PluginInfo pluginInfo(CreateInstance<Alpha>, kIdentity);

} // namespace
