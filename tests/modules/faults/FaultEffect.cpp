// The validator's own test module: a sound effect that draws its input
// unchanged, with one fault a time switched on through "VESK_FAULT" in the
// environment, so each check of vesk-validate is seen to fail on the fault it
// exists for and to pass without it.
//
//   missing-draw  every frame answers success without drawing anything
//   quarter-draw  every frame draws only the lower-left quarter of the output

#include "host/PluginInfo.h"
#include "quickstart/Effect.h"

#include "FaultEffectShader.h"

#include <cstdlib>
#include <string>

using namespace ffgl;

namespace {

bool faultOn(const char* name)
{
    const char* faults = std::getenv("VESK_FAULT");
    return faults && std::string(faults) == name;
}

class FaultEffect : public ffglqs::Effect {
public:
    FaultEffect() { SetFragmentCode(fault_shaders::FaultEffect_glsl); }

    FFUInt32 OnRender(const ProcessFrameRecord* frame) override
    {
        if (faultOn("missing-draw"))
            return FF_SUCCESS;
        if (faultOn("quarter-draw")) {
            GLint box[4] = {};
            glGetIntegerv(GL_VIEWPORT, box);
            glViewport(box[0], box[1], box[2] / 2, box[3] / 2);
            const FFUInt32 result = ffglqs::Effect::OnRender(frame);
            glViewport(box[0], box[1], box[2], box[3]);
            return result;
        }
        return ffglqs::Effect::OnRender(frame);
    }
};

const PluginIdentity kIdentity = {"VKFT", "Vesk Fault Effect", "", "", 1, 0};

PluginInfo pluginInfo(CreateInstance<FaultEffect>, kIdentity);

} // namespace
