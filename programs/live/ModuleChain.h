#pragma once
// vesk-live's chain is the one vesk-render hosts (programs/render), so both
// programs drive modules the same way.

#include "programs/render/ModuleChain.h"

namespace live {

using render::ChainModule;
using render::clearModuleLog;
using render::ModuleChain;
using render::moduleLog;

} // namespace live
