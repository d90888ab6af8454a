// resize-storm: the viewport (code 23 and the output bound) and the input
// size change every frame: 1x1, odd sizes, 4000x16, 16x4000, 1920x1080,
// 3840x2160, and at level 8 and up one 7680x4320 frame. Every frame must
// succeed with no GL error and the host's state put back, and the pictures up
// to 1920x1080 must be sound (read-backs of the bigger ones cost too much memory).

#include "programs/validate/Checks.h"

#include <algorithm>

namespace validate {

namespace {

constexpr const char* kName = "resize-storm";

struct Size {
    int width, height;
};

} // namespace

void runResizeStorm(Session& s, ScenarioResult& r)
{
    std::mt19937_64 rng = s.rng(kName);
    std::vector<Size> sizes = {{1, 1},       {3, 5},     {s.options.width, s.options.height},
                               {4000, 16},   {16, 4000}, {17, 9},
                               {1920, 1080}, {2, 1},     {3840, 2160},
                               {121, 67},    {1, 333}};
    if (s.options.level >= 8)
        sizes.push_back({7680, 4320});
    // Small odd sizes fill the rest of the storm; the big ones come once per round.
    const int frames = std::max(static_cast<int>(sizes.size()), s.frames(3));
    while (static_cast<int>(sizes.size()) < frames)
        sizes.push_back({1 + static_cast<int>(rng() % 300), 1 + static_cast<int>(rng() % 200)});
    std::shuffle(sizes.begin() + 1, sizes.end(), rng);

    std::string error;
    FrameDriver driver(s.module, hostkit::OutputFramebuffer::Format::RGBA8);
    InputClip clip;
    if (!r.check(driver.start(s.options.width, s.options.height, error),
                 s.where(kName, 0) + ": " + error))
        return;
    long largest = 0;
    for (long frame = 0; frame < static_cast<long>(sizes.size()) && !r.tooManyFailures(); ++frame) {
        const Size size = sizes[static_cast<size_t>(frame)];
        const std::string context = std::to_string(size.width) + "x" + std::to_string(size.height);
        if (!r.check(!driver.resize(size.width, size.height, error).failed(), s.where(kName, frame) + ": " + error))
            continue;
        const HostClock clock = HostClock::steady(frame);
        if (!clip.update(size.width, size.height, clock.seconds, error)) {
            r.fail(s.where(kName, frame) + ": input " + context + ": " + error);
            continue;
        }
        const FrameReport outcome = playFrame(driver, {}, clock, clip.descriptor());
        checkOutcome(r, s.where(kName, frame), outcome, Expect::Success, context);
        if (static_cast<long>(size.width) * size.height <= 1920L * 1080L)
            checkOutput(s, r, s.where(kName, frame), driver, context);
        largest = std::max(largest, static_cast<long>(size.width) * size.height);
        ++r.frames;
    }
    r.figure("sizes", static_cast<double>(sizes.size()));
    r.figure("largest megapixels", static_cast<double>(largest) / 1e6);
    driver.stop();
    clip.release();
}

} // namespace validate
