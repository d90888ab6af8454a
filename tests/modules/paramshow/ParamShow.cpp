// A test module that paints the values a host sent it over the whole output:
// red the "Level" range (0..2 as 0..1), green the "Choice" option index
// (0, 1, 2 as 0, 0.5, 1), blue the bar phase of the host's beat. Tools that
// drive modules over time are checked against it.

#include "host/PluginInfo.h"
#include "quickstart/Effect.h"

#include "ParamShowShader.h"

namespace {

class ParamShow : public ffglqs::Effect {
public:
    ParamShow()
    {
        RegisterParam(ffglqs::ParamRange::Create("Level", 0.5f, {0.0f, 2.0f}));
        RegisterParam(ffglqs::ParamOption::Create("Choice", {{"First", 0.0f}, {"Second", 0.0f}, {"Third", 0.0f}}, 0));
        SetFragmentCode(paramshow_shaders::ParamShow_glsl);
    }
};

const PluginIdentity kIdentity = {"VKPS", "Vesk ParamShow", "", "", 1, 0};

PluginInfo pluginInfo(CreateInstance<ParamShow>, kIdentity);

} // namespace
