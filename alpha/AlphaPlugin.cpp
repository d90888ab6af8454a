// Registration of the module: identity, version and the factory.

#include "alpha/Alpha.h"
#include "host/PluginInfo.h"

#include "VeskVersion.h"

namespace {

const PluginIdentity kIdentity = {"VKAL", "Vesk Alpha", "Keys ordinary video: the performer as alpha",
                                  "Vesk Alpha " VESK_VERSION_TEXT, VESK_VERSION_MAJOR, VESK_VERSION_MINOR};

PluginInfo pluginInfo(CreateInstance<Alpha>, kIdentity);

} // namespace
