// A module for vesk-live's window tests that draws its input unchanged and
// then fails: from the frame given in "VESK_LIVE_FAIL_FROM" on, every process
// frame answers failure, as a module that lost its GL resources would.

#include "host/PluginInfo.h"
#include "quickstart/Effect.h"

#include "FailingEffectShader.h"

#include <cstdlib>

using namespace ffgl;

namespace {

class FailingEffect : public ffglqs::Effect {
public:
    FailingEffect()
    {
        SetFragmentCode(failing_shaders::FailingEffect_glsl);
        const char* from = std::getenv("VESK_LIVE_FAIL_FROM");
        failFrom = from ? std::atol(from) : -1;
    }

    FFUInt32 OnRender(const ProcessFrameRecord* frame) override
    {
        if (failFrom >= 0 && frames++ >= failFrom)
            return FF_FAIL;
        return ffglqs::Effect::OnRender(frame);
    }

private:
    long failFrom = -1;
    long frames = 0;
};

const PluginIdentity kIdentity = {"VKLF", "Vesk Live Fail", "", "", 1, 0};

PluginInfo pluginInfo(CreateInstance<FailingEffect>, kIdentity);

} // namespace
