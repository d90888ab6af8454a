// The validator's own test module: a sound effect that draws its input
// unchanged, with one fault at a time switched on through "VESK_FAULT" in the
// environment (vesk-validate --env VESK_FAULT=NAME), so each check of
// vesk-validate is seen to fail on the fault it exists for and to pass
// without it.
//
//   missing-draw  every frame answers success without drawing anything
//   quarter-draw  every frame draws only the lower-left quarter of the output
//   wall-clock    the picture's brightness follows the wall clock, unless
//                 VESK_FAULT_HOST_CLOCK is set: then it follows the host's time
//   debug-error   every frame makes a GL call that fails and takes the error
//                 back, so only a debug context notices
//   leak          every instance leaves 64 KB of heap behind when it goes
//   heap-step     the twelfth instance takes 8 MB that stay: growth that
//                 happens once, as a driver's pool does, and is no leak

#include "host/PluginInfo.h"
#include "quickstart/Effect.h"

#include "FaultEffectShader.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace ffgl;

namespace {

bool faultOn(const char* name)
{
    const char* faults = std::getenv("VESK_FAULT");
    return faults && std::string(faults) == name;
}

// A brightness between 0 and 1 that swings three times a second.
float swing(double seconds)
{
    return static_cast<float>(0.5 + 0.5 * std::sin(seconds * 3.0 * 2.0 * 3.14159265358979));
}

// Memory the leak faults keep, chained so it stays reachable and the
// allocations cannot be optimised away.
struct Kept {
    Kept* next;
};
Kept* kept = nullptr;
std::atomic<int> instancesMade{0};

void keep(size_t bytes)
{
    auto* block = static_cast<Kept*>(std::malloc(bytes));
    if (!block)
        return;
    std::memset(block, 0x5a, bytes);
    block->next = kept;
    kept = block;
}

class FaultEffect : public ffglqs::Effect {
public:
    FaultEffect()
    {
        SetFragmentCode(fault_shaders::FaultEffect_glsl);
        const int made = ++instancesMade;
        if (faultOn("leak"))
            keep(64 * 1024);
        if (faultOn("heap-step") && made == 12)
            keep(8 * 1024 * 1024);
    }

    FFUInt32 OnRender(const ProcessFrameRecord* frame) override
    {
        if (faultOn("missing-draw"))
            return FF_SUCCESS;
        float gain = 1.0f;
        if (faultOn("wall-clock")) {
            const double sent = std::isfinite(GetHostTime()) ? GetHostTime() : 0.0;
            const double wall =
                std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
            gain = swing(std::getenv("VESK_FAULT_HOST_CLOCK") ? sent : wall);
        }
        GetMainProgram().SetUniform("gain", gain);
        if (faultOn("debug-error")) {
            glBindTexture(GL_TEXTURE_2D, 0xFFFFFF00u); // no texture has this name
            glGetError();
        }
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
