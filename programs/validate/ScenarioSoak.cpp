// soak: thousands of frames of one instance at a fixed size with every range
// parameter drifting slowly through its range. Every frame is checked like
// any other; GL objects and resident memory must stay flat once warmed up.
// Frame time is a figure only (glFinish around each frame, monotonic clock):
// the first and the last tenth of the run side by side.

#include "programs/validate/Census.h"
#include "programs/validate/Checks.h"

#include "gltoolkit/GL.h"

#include <chrono>

namespace validate {

namespace {

constexpr const char* kName = "soak";
// Memory growth over the run (after warm-up) that counts as a leak.
constexpr double kGrowthLimitBytes = 8.0 * 1024 * 1024;

} // namespace

void runSoak(Session& s, ScenarioResult& r)
{
    // A hundred frames at the CI level, thousands at the soak levels.
    const int level = s.options.level;
    const int frames = s.options.frames > 0 ? s.options.frames : (level <= 5 ? 20 * level : 20 * level * level);
    const int width = s.options.width, height = s.options.height;
    const int warmUp = std::max(10, frames / 10);
    const int sampleEvery = std::max(25, frames / 10);
    std::string error;
    FrameDriver driver(s.module);
    InputClip clip;
    if (!r.check(driver.start(width, height, error), s.where(kName, 0) + ": " + error))
        return;

    GLCensus warmCensus;
    double warmResident = 0.0, peakGrowth = 0.0, warmHeap = 0.0, peakHeapGrowth = 0.0;
    long maxObjectGrowth = 0;
    double firstTenth = 0.0, lastTenth = 0.0;
    int firstCount = 0, lastCount = 0;
    for (long frame = 0; frame < frames && !r.tooManyFailures(); ++frame) {
        std::vector<ParamValue> changes;
        const double phase = static_cast<double>(frame) / 600.0; // one slow sweep every ten seconds
        for (const ParamInfo& p : s.params.params)
            if (!p.isText)
                changes.push_back(s.params.drifting(p, phase));
        const HostClock clock = HostClock::steady(frame);
        clip.update(width, height, clock.seconds, error);
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        const FrameReport outcome = playFrame(driver, changes, clock, clip.descriptor());
        glFinish();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (frame >= warmUp && frame < warmUp + frames / 10) {
            firstTenth += ms;
            ++firstCount;
        }
        if (frame >= frames - frames / 10) {
            lastTenth += ms;
            ++lastCount;
        }
        checkOutcome(r, s.where(kName, frame), outcome, Expect::Success, describe(s.params, changes));
        // Every frame's picture would dominate the run; every eighth is plenty.
        if (frame % 8 == 0)
            checkOutput(s, r, s.where(kName, frame), driver, describe(s.params, changes));
        ++r.frames;

        if (frame == warmUp || (frame > warmUp && (frame % sampleEvery == 0 || frame == frames - 1)))
            glFinish(); // memory of finished GPU work is freed only then
        if (frame == warmUp) {
            warmCensus = GLCensus::take();
            warmResident = static_cast<double>(residentBytes());
            warmHeap = static_cast<double>(heapBytes());
        } else if (frame > warmUp && (frame % sampleEvery == 0 || frame == frames - 1)) {
            const GLCensus now = GLCensus::take();
            const long grown = now.growthTotal(warmCensus);
            if (grown > maxObjectGrowth) {
                r.check(false, s.where(kName, frame) + ": GL objects keep appearing: " + now.growthSince(warmCensus) +
                                   " since frame " + std::to_string(warmUp));
                maxObjectGrowth = grown;
            }
            peakGrowth = std::max(peakGrowth, static_cast<double>(residentBytes()) - warmResident);
            peakHeapGrowth = std::max(peakHeapGrowth, static_cast<double>(heapBytes()) - warmHeap);
        }
    }
    const GLCensus end = GLCensus::take();
    r.figure("GL objects", static_cast<double>(end.total()));
    r.figure("resident growth MB", peakGrowth / (1024.0 * 1024.0));
    r.figure("heap growth MB", peakHeapGrowth / (1024.0 * 1024.0));
    r.figure("ms per frame, early", firstCount ? firstTenth / firstCount : 0.0);
    r.figure("ms per frame, late", lastCount ? lastTenth / lastCount : 0.0);
    r.check(!residentGrowthIsMeaningful() || (peakGrowth <= kGrowthLimitBytes && peakHeapGrowth <= kGrowthLimitBytes),
            s.where(kName, frames) + ": memory grew after warm-up: resident " +
                std::to_string(peakGrowth / (1024.0 * 1024.0)) + " MB, heap " +
                std::to_string(peakHeapGrowth / (1024.0 * 1024.0)) + " MB (limit 8 MB)");
    driver.stop();
    clip.release();
}

} // namespace validate
