#pragma once
// --bench: milliseconds per frame of a module against the pass-through
// module, on the built-in performer or on pictures decoded from the user's
// input, uploaded beforehand so only the modules' work is timed.

#include "programs/kit/Image.h"
#include "programs/kit/Module.h"
#include "programs/render/Keyframes.h"

#include "testinput/TestInput.h"

#include <string>
#include <vector>

namespace render {

// At most this many pictures are decoded from an input and played in turn.
constexpr int kBenchPictures = 8;

struct BenchClip {
    int width = 1280; // the modules' output
    int height = 720;
    double fps = 24.0;
    testinput::PerformerMotion motion = testinput::PerformerMotion::Walk;
    int warmUp = 5; // untimed frames before the timed ones
    // Empty: the performer at the output size. Otherwise the input's
    // pictures (premultiplied, at the input's own size) and what to call them.
    std::vector<hostkit::RGBAImage> pictures;
    std::string name;
    double firstSeconds = 0.0; // the input's times of the first and last picture
    double lastSeconds = 0.0;
};

// With `baselineTakesParams` the baseline gets the same parameter values: it is
// then another build of the same module, for A/B figures of one change.
int bench(const hostkit::Module& module, const std::string& baselinePath, const BenchClip& clip, int frames,
          const std::vector<Track>& tracks, bool baselineTakesParams = false);

} // namespace render
