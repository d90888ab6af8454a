#include "programs/validate/Validator.h"

#include <functional>

namespace validate {

std::mt19937_64 Session::rng(const std::string& scenario) const
{
    // Mixes the scenario's name in, so --only runs the very same sequence.
    std::uint64_t mixed = options.seed * 0x9E3779B97F4A7C15ull;
    for (unsigned char c : scenario)
        mixed = (mixed ^ c) * 0x100000001B3ull;
    std::seed_seq seq{static_cast<std::uint32_t>(mixed), static_cast<std::uint32_t>(mixed >> 32)};
    return std::mt19937_64(seq);
}

std::string Session::where(const std::string& scenario, long frame) const
{
    return scenario + ", frame " + std::to_string(frame) + ", seed " + std::to_string(options.seed);
}

const std::vector<Scenario>& scenarios()
{
    static const std::vector<Scenario> list = {
        {"identity", 1, "info records and the parameter table agree across every code that reports them",
         runIdentity},
        {"hostile-state", 1, "the same picture and the host's state put back, whatever drawing state the host left",
         runHostileState},
        {"draws", 1, "a frame that answers success has drawn over the host's sentinel colour", runDraws},
        {"param-fuzz", 1, "random and hostile parameter values, time and beat; sound output; recovery",
         runParamFuzz},
        {"bad-frames", 1, "null records, bad textures and sizes, NaN texels; failure codes; recovery", runBadFrames},
        {"lifecycle", 2, "instantiate/frame/de-instantiate cycles, many instances, GL objects and memory",
         runLifecycle},
        {"resize-storm", 3, "viewport and input size change every frame, up to 3840x2160", runResizeStorm},
        {"contexts", 3, "instances in unshared contexts, de-instantiate in the wrong context, two threads",
         runContexts},
        {"soak", 4, "thousands of frames at a fixed size: memory, GL objects and frame time stay flat", runSoak},
    };
    return list;
}

} // namespace validate
