#pragma once
// --bench: milliseconds per frame of a module against the pass-through
// module on the built-in performer, with inputs uploaded beforehand so only
// the modules' work is timed.

#include "programs/kit/Module.h"
#include "programs/render/Keyframes.h"

#include "testinput/TestInput.h"

#include <string>
#include <vector>

namespace render {

struct BenchClip {
    int width = 1280;
    int height = 720;
    double fps = 24.0;
    testinput::PerformerMotion motion = testinput::PerformerMotion::Walk;
    int warmUp = 5; // untimed frames before the timed ones
};

// With `baselineTakesParams` the baseline gets the same parameter values: it is
// then another build of the same module, for A/B figures of one change.
int bench(const hostkit::Module& module, const std::string& baselinePath, const BenchClip& clip, int frames,
          const std::vector<Track>& tracks, bool baselineTakesParams = false);

} // namespace render
