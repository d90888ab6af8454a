/*
 * Implements the Session helpers and the scenario table. `rng` turns the run's seed and a scenario
 * name into a generator of its own, `where` builds the prefix of each failure line, and
 * `comparesPictures` lets instance comparisons go ahead only while `options.hostDriven` holds.
 * `scenarios()` returns one static list, which main walks in order to list, select and run
 * scenarios.
 */
#include "programs/validate/Validator.h"

#include <algorithm>
#include <functional>

namespace validate {

std::mt19937_64 Session::rng(const std::string& scenario) const
{
    // Mixes the scenario's name in, so --only runs the very same sequence.
    std::uint64_t mixed = options.seed * 0x9E3779B97F4A7C15ull;
    // Each byte of the name is xored in and then multiplied, so the seed depends on the whole name
    // and not only on `options.seed`.
    for (unsigned char c : scenario)
        mixed = (mixed ^ c) * 0x100000001B3ull;
    // seed_seq takes 32-bit words, so the 64-bit mix goes in as its low and high halves and no
    // bits are dropped.
    std::seed_seq seq{static_cast<std::uint32_t>(mixed), static_cast<std::uint32_t>(mixed >> 32)};
    return std::mt19937_64(seq);
}

std::string Session::where(const std::string& scenario, long frame) const
{
    return scenario + ", frame " + std::to_string(frame) + ", seed " + std::to_string(options.seed);
}

bool Session::comparesPictures(ScenarioResult& r, const std::string& what) const
{
    if (options.hostDriven)
        return true;
    const std::string line = "not compared, since the module's picture depends on more than the host sends: " + what;
    // The same line is noted only once per result, however many frames ask for it.
    if (std::find(r.notes.begin(), r.notes.end(), line) == r.notes.end())
        r.note(line);
    return false;
}

const std::vector<Scenario>& scenarios()
{
    // This list is built on the first call. The trailing `true` sets `comparesInstances`, which
    // makes main add the host-driven probe ahead of that scenario.
    static const std::vector<Scenario> list = {
        {"identity", 1, "info records and the parameter table agree across every code that reports them",
         runIdentity},
        {kHostDrivenScenario, 1,
         "two fresh instances fed the same frames in lock step draw the same pictures (else comparisons are left out)",
         runHostDriven},
        {"hostile-state", 1, "the same picture and the host's state put back, whatever drawing state the host left",
         runHostileState, true},
        {"debug-output", 1,
         "a debug context's driver messages: no error, undefined or deprecated behaviour in the module's calls",
         runDebugOutput},
        {"draws", 1, "a frame that answers success has drawn over the host's sentinel colour", runDraws},
        {"param-fuzz", 1, "random and hostile parameter values, time and beat; sound output; recovery",
         runParamFuzz, true},
        {"bad-frames", 1, "null records, bad textures and sizes, NaN texels; failure codes; recovery", runBadFrames,
         true},
        {"lifecycle", 2, "instantiate/frame/de-instantiate cycles, many instances, GL objects and memory",
         runLifecycle},
        {"resize-storm", 3, "viewport and input size change every frame, up to 3840x2160", runResizeStorm},
        {"contexts", 3, "instances in unshared contexts, de-instantiate in the wrong context, two threads",
         runContexts, true},
        {"soak", 4, "thousands of frames at a fixed size: memory, GL objects and frame time stay flat", runSoak},
    };
    return list;
}

} // namespace validate
