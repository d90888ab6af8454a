// host-driven: whether the module's picture depends only on what the host
// sends. Two fresh instances, started a moment apart, are fed the same frames
// in lock step with a pause between the two calls of each frame; a module
// that animates from a wall clock, its own timers or a random seed of its own
// then draws different pictures. Hostile-state, the recoveries of param-fuzz
// and bad-frames and the contexts scenario compare instances and need the
// same picture from the same frames: when the pictures here differ, those
// comparisons are left out (the run says so once) and everything else is
// still checked. This is not a fault of the module; the scenario passes.

#include "programs/validate/Checks.h"

#include <chrono>
#include <thread>

namespace validate {

namespace {

constexpr const char* kName = kHostDrivenScenario;
constexpr int kFrames = 6;
constexpr auto kStartGap = std::chrono::milliseconds(150);
constexpr auto kCallGap = std::chrono::milliseconds(40);

} // namespace

void runHostDriven(Session& s, ScenarioResult& r)
{
    const int width = s.options.width, height = s.options.height;
    std::string error;
    FrameDriver first(s.module), second(s.module);
    if (!r.check(first.start(width, height, error), kName + std::string(": ") + error))
        return;
    std::this_thread::sleep_for(kStartGap);
    if (!r.check(second.start(width, height, error), kName + std::string(": ") + error))
        return;
    InputClip clip;
    PictureDifference worst;
    int differing = 0;
    for (int k = 0; k < kFrames; ++k) {
        const HostClock clock = HostClock::steady(k);
        if (!clip.update(width, height, clock.seconds, error)) {
            r.fail(s.where(kName, k) + ": input: " + error);
            break;
        }
        const std::vector<ParamValue> changes = k == 0 ? s.params.defaults() : std::vector<ParamValue>{};
        checkOutcome(r, s.where(kName, k), playFrame(first, changes, clock, clip.descriptor()), Expect::Success);
        std::this_thread::sleep_for(kCallGap);
        checkOutcome(r, s.where(kName, k) + " (second instance)", playFrame(second, changes, clock, clip.descriptor()),
                     Expect::Success);
        r.frames += 2;
        const PictureDifference d = comparePictures(first.readFloat(), second.readFloat(), width, height);
        if (!matches(d)) {
            ++differing;
            if (d.maxAbs > worst.maxAbs)
                worst = d;
        }
    }
    const bool hostDriven = differing == 0;
    r.figure("host-driven", hostDriven ? 1.0 : 0.0);
    r.figure("frames differing", differing);
    if (differing > 0)
        r.note("two fresh instances fed the same frames in lock step differed on " + std::to_string(differing) +
               " of " + std::to_string(kFrames) + " frames; worst: " + worst.summary());
    clip.release();
    first.stop();
    second.stop();
}

} // namespace validate
