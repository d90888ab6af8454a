#include "programs/render/Bench.h"

#include "platform/Platform.h"
#include "programs/kit/Host.h"
#include "programs/kit/InputTexture.h"

#include "gltoolkit/GL.h"

#include <algorithm>
#include <cstdio>

namespace render {

namespace {

struct Timing {
    double median = 0;
    double low = 0;
    double high = 0;
    double firstInstantiateMs = 0;
    double secondInstantiateMs = 0;
};

hostkit::RGBAImage performerFrame(const BenchClip& clip, int index)
{
    hostkit::RGBAImage image(clip.width, clip.height);
    image.pixels = testinput::PerformerClip(clip.motion).frame(clip.width, clip.height, index / clip.fps);
    return image;
}

// Milliseconds per frame with the GPU finished every frame: Mesa's software
// timer queries under-count, so the CPU's monotonic clock is the honest one.
bool timeModule(const hostkit::Module& module, const BenchClip& clip, int frames, const std::vector<Track>& tracks,
                Timing& timing, std::string& error)
{
    // The first instance compiles every program; a second one made while the
    // first lives finds them in the module's program cache. Timed around the
    // instantiate call alone, not the host's own output allocation.
    {
        const ffgl::ViewportRecord viewport{0, 0, static_cast<ffgl::FFUInt32>(clip.width),
                                            static_cast<ffgl::FFUInt32>(clip.height)};
        double start = platform::monotonicSeconds();
        const hostkit::Reply first = module.instantiate(viewport);
        glFinish();
        timing.firstInstantiateMs = (platform::monotonicSeconds() - start) * 1000.0;
        start = platform::monotonicSeconds();
        const hostkit::Reply second = module.instantiate(viewport);
        glFinish();
        timing.secondInstantiateMs = (platform::monotonicSeconds() - start) * 1000.0;
        if (first.failed() || second.failed()) {
            error = "instantiate failed";
            return false;
        }
        module.deinstantiate(second.asPointer());
        module.deinstantiate(first.asPointer());
    }
    hostkit::Host host(module);
    if (!host.start(clip.width, clip.height, error))
        return false;
    for (const Track& track : tracks)
        host.setParameter(track.param->index, track.valueAt(0.0));
    // Inputs are made before timing so only the module's work is measured.
    std::vector<hostkit::InputTexture> inputs(8);
    for (size_t i = 0; i < inputs.size(); ++i)
        if (!inputs[i].upload(performerFrame(clip, static_cast<int>(i) * 3), error))
            return false;
    const int warmUp = clip.warmUp;
    std::vector<double> ms;
    for (int f = 0; f < warmUp + frames; ++f) {
        const double start = platform::monotonicSeconds();
        host.frame({inputs[static_cast<size_t>(f) % inputs.size()].descriptor()}, 1.0 / clip.fps);
        glFinish();
        const double end = platform::monotonicSeconds();
        if (f >= warmUp)
            ms.push_back((end - start) * 1000.0);
    }
    for (auto& input : inputs)
        input.release();
    host.stop();
    std::sort(ms.begin(), ms.end());
    timing.median = ms[ms.size() / 2];
    timing.low = ms[ms.size() / 10];
    timing.high = ms[ms.size() - 1 - ms.size() / 10];
    return true;
}

} // namespace

int bench(const hostkit::Module& module, const std::string& baselinePath, const BenchClip& clip, int frames,
          const std::vector<Track>& tracks, bool baselineTakesParams)
{
    std::string error;
    hostkit::Module baseline;
    if (!baseline.load(baselinePath, error)) {
        std::fprintf(stderr, "vesk-render: %s\n", error.c_str());
        return 1;
    }
    Timing effect, reference;
    if (!timeModule(module, clip, frames, tracks, effect, error) ||
        !timeModule(baseline, clip, frames, baselineTakesParams ? tracks : std::vector<Track>{}, reference, error)) {
        std::fprintf(stderr, "vesk-render: %s\n", error.c_str());
        return 1;
    }
    std::printf("%dx%d, %d frames (median, 10%%..90%% spread)\n", clip.width, clip.height, frames);
    std::printf("  %-18s %8.2f ms/frame  (%.2f .. %.2f)\n", module.info()->PluginName, effect.median, effect.low,
                effect.high);
    std::printf("  %-18s %8.2f ms/frame  (%.2f .. %.2f)\n", "pass-through", reference.median, reference.low,
                reference.high);
    std::printf("  ratio %.1fx\n", reference.median > 0 ? effect.median / reference.median : 0.0);
    std::printf("  instantiate: first instance %.1f ms, second instance %.1f ms\n", effect.firstInstantiateMs,
                effect.secondInstantiateMs);
    return 0;
}

} // namespace render
