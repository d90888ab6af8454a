// Registration of the module: identity, version and the factory.

#include "effect/Goo.h"
#include "host/PluginInfo.h"

#include "VeskVersion.h"

namespace {

const PluginIdentity kIdentity = {"VKGO", "Vesk Goo", "Glossy animated slime over a keyed performer",
                                  "Vesk Goo " VESK_VERSION_TEXT, VESK_VERSION_MAJOR, VESK_VERSION_MINOR};

PluginInfo pluginInfo(CreateInstance<Goo>, kIdentity);

} // namespace
