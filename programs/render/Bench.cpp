/*
 * Times a module and a baseline module frame by frame on the same pictures, then prints each one's
 * median and spread, their ratio and how long the module's first and second instance took to make.
 * bench loads the baseline, takes the clip's decoded pictures or renders the performer, and runs
 * timeModule once per module. timeModule times two instantiate calls, starts a Host, sets each
 * track's value at 0 s, uploads every picture before the timed loop and feeds the pictures in
 * turn, finishing the GPU after each frame. Once the host has started, both ways out of timeModule
 * release the inputs and stop the host.
 */
#include "programs/render/Bench.h"

#include "platform/Platform.h"
#include "programs/kit/Host.h"
#include "programs/kit/InputTexture.h"

#include "gltoolkit/GL.h"

#include <algorithm>
#include <cstdio>

namespace render {

namespace {

// One module's results in milliseconds: the sorted frame times at the middle and at one tenth in
// from each end, plus the two instantiate durations.
struct Timing {
    double median = 0;
    double low = 0;
    double high = 0;
    double firstInstantiateMs = 0;
    double secondInstantiateMs = 0;
};

// Every third frame of the performer at the output size.
std::vector<hostkit::RGBAImage> performerFrames(const BenchClip& clip)
{
    std::vector<hostkit::RGBAImage> frames;
    const testinput::PerformerClip performer(clip.motion);
    // Picture i is taken at i*3/fps seconds, so at 24 fps the kBenchPictures pictures fall at 0,
    // 0.125, 0.25 … 0.875 s.
    for (int i = 0; i < kBenchPictures; ++i) {
        frames.emplace_back(clip.width, clip.height);
        frames.back().pixels = performer.frame(clip.width, clip.height, i * 3 / clip.fps);
    }
    return frames;
}

// The pictures' mean alpha, 0 .. 1: how much of them is the person, which
// is most of what the slime's cost depends on.
double meanAlpha(const std::vector<hostkit::RGBAImage>& pictures)
{
    double sum = 0.0, count = 0.0;
    for (const hostkit::RGBAImage& picture : pictures) {
        // Byte 3 of every 4 is the alpha of an RGBA pixel.
        for (size_t i = 3; i < picture.pixels.size(); i += 4)
            sum += picture.pixels[i];
        count += static_cast<double>(picture.pixels.size() / 4);
    }
    // Averaged over every pixel of every picture, and 0 when there are none; e.g. one two-pixel
    // picture with alphas 255 and 0 gives 255 / (255 * 2) = 0.5.
    return count > 0.0 ? sum / (255.0 * count) : 0.0;
}

// Milliseconds per frame with the GPU finished every frame: Mesa's software
// timer queries under-count, so the CPU's monotonic clock is the honest one.
bool timeModule(const hostkit::Module& module, const BenchClip& clip, const std::vector<hostkit::RGBAImage>& pictures,
                int frames, const std::vector<Track>& tracks, Timing& timing, std::string& error)
{
    // The first instance compiles every program; a second one made while the
    // first lives finds them in the module's program cache. Timed around the
    // instantiate call alone, not the host's own output allocation.
    {
        const ffgl::ViewportRecord viewport{0, 0, static_cast<ffgl::FFUInt32>(clip.width),
                                            static_cast<ffgl::FFUInt32>(clip.height)};
        double start = platform::monotonicSeconds();
        const hostkit::Reply first = module.instantiate(viewport);
        // glFinish makes the timing wait until the GPU has done the work the call queued.
        glFinish();
        timing.firstInstantiateMs = (platform::monotonicSeconds() - start) * 1000.0;
        start = platform::monotonicSeconds();
        const hostkit::Reply second = module.instantiate(viewport);
        glFinish();
        timing.secondInstantiateMs = (platform::monotonicSeconds() - start) * 1000.0;
        // Both instances are checked only after both have been made and timed.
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
    // Each track's value at 0 s is set once; the timed loop never changes a parameter.
    for (const Track& track : tracks)
        host.setParameter(track.param->index, track.valueAt(0.0));
    // Inputs are made before timing so only the module's work is measured.
    std::vector<hostkit::InputTexture> inputs(pictures.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        // A failed upload releases every input and stops the host before returning the upload's
        // error.
        if (!inputs[i].upload(pictures[i], error)) {
            for (auto& input : inputs)
                input.release();
            host.stop();
            return false;
        }
    }
    const int warmUp = clip.warmUp;
    std::vector<double> ms;
    // warmUp untimed frames come first, then `frames` timed ones; the input cycles through the
    // pictures by frame number and each frame advances 1/fps seconds.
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
    // With 100 timed frames: median is ms[50], low is ms[10] and high is ms[89].
    timing.median = ms[ms.size() / 2];
    timing.low = ms[ms.size() / 10];
    timing.high = ms[ms.size() - 1 - ms.size() / 10];
    return true;
}

} // namespace

// Returns 1 after printing an error when a module cannot be loaded or timed, and 0 after printing
// the figures.
int bench(const hostkit::Module& module, const std::string& baselinePath, const BenchClip& clip, int frames,
          const std::vector<Track>& tracks, bool baselineTakesParams)
{
    std::string error;
    hostkit::Module baseline;
    if (!baseline.load(baselinePath, error)) {
        std::fprintf(stderr, "vesk-render: %s\n", error.c_str());
        return 1;
    }
    // Both modules are given the same pictures.
    const std::vector<hostkit::RGBAImage> performer = clip.pictures.empty() ? performerFrames(clip)
                                                                            : std::vector<hostkit::RGBAImage>{};
    const std::vector<hostkit::RGBAImage>& pictures = clip.pictures.empty() ? performer : clip.pictures;
    Timing effect, reference;
    // The baseline gets the tracks only with baselineTakesParams; otherwise it gets an empty list,
    // so none of its parameters is set.
    if (!timeModule(module, clip, pictures, frames, tracks, effect, error) ||
        !timeModule(baseline, clip, pictures, frames, baselineTakesParams ? tracks : std::vector<Track>{}, reference,
                    error)) {
        std::fprintf(stderr, "vesk-render: %s\n", error.c_str());
        return 1;
    }
    if (clip.pictures.empty()) {
        std::printf("%dx%d, %d frames (median, 10%%..90%% spread)\n", clip.width, clip.height, frames);
    } else {
        std::printf("%s, %dx%d, %d frames (median, 10%%..90%% spread)\n", clip.name.c_str(), clip.width, clip.height,
                    frames);
        // pictures.front() exists here because this branch runs only when the clip brought
        // pictures.
        std::printf("  input: %zu pictures of %dx%d from %.3g .. %.3g s, in turn, mean alpha %.0f%%\n",
                    pictures.size(), pictures.front().width, pictures.front().height, clip.firstSeconds,
                    clip.lastSeconds, 100.0 * meanAlpha(pictures));
    }
    std::printf("  %-18s %8.2f ms/frame  (%.2f .. %.2f)\n", module.info()->PluginName, effect.median, effect.low,
                effect.high);
    std::printf("  %-18s %8.2f ms/frame  (%.2f .. %.2f)\n", "pass-through", reference.median, reference.low,
                reference.high);
    // Prints 0 when the baseline's median is not positive; e.g. 6.0 ms against 2.0 ms prints 3.0x.
    std::printf("  ratio %.1fx\n", reference.median > 0 ? effect.median / reference.median : 0.0);
    // Instantiate times are printed for the measured module only; the baseline's are measured but
    // not shown.
    std::printf("  instantiate: first instance %.1f ms, second instance %.1f ms\n", effect.firstInstantiateMs,
                effect.secondInstantiateMs);
    return 0;
}

} // namespace render
