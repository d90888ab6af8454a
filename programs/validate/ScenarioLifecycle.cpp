// lifecycle: instantiate -> a few frames -> de-instantiate, over and over at
// changing sizes; a crowd of instances alive at once; instantiates the module
// should refuse. After the last de-instantiate no GL object may be left
// beyond what the module documents as kept (--allow-kept), no GL error may be
// pending, and the heap memory in use must not grow from cycle to cycle (the
// resident size is a figure: the driver maps and unmaps large blocks).

#include "programs/validate/Census.h"
#include "programs/validate/Checks.h"
#include "programs/kit/GLStateSnapshot.h"

#include "gltoolkit/GL.h"

#include <algorithm>
#include <memory>

namespace validate {

using namespace ffgl;

namespace {

constexpr const char* kName = "lifecycle";
constexpr int kFramesPerCycle = 2;

struct Size {
    int width, height;
};

// Bytes per cycle that count as growth: well above allocator noise, below
// what a leaked instance (its parameters and composed shader text) or one
// leaked field-size target costs.
constexpr double kGrowthPerCycleLimit = 32 * 1024.0;

// Growth per cycle from the floor of the middle third of the samples to the
// floor of the last third: the driver's caches (shader variants, JIT code)
// fill during the first third and now and then hold a few megabytes for a
// while, which lifts single samples but not the floor; a leak lifts the floor
// at its own pace. Zero with too few samples to tell.
double growthPerCycle(const std::vector<double>& heap)
{
    if (heap.size() < 9)
        return 0.0;
    const size_t third = heap.size() / 3;
    const double middleFloor =
        *std::min_element(heap.end() - 2 * static_cast<long>(third), heap.end() - static_cast<long>(third));
    const double lastFloor = *std::min_element(heap.end() - static_cast<long>(third), heap.end());
    return (lastFloor - middleFloor) / static_cast<double>(third);
}

} // namespace

void runLifecycle(Session& s, ScenarioResult& r)
{
    std::mt19937_64 rng = s.rng(kName);
    std::string error;
    const std::string errorsBefore = hostkit::takeGLErrors();
    const GLCensus baseline = GLCensus::take();
    InputClip clip;
    const Size sizes[] = {{s.options.width, s.options.height}, {64, 36}, {97, 55}, {160, 90}, {33, 200}, {256, 144}};
    // Tens of cycles at the CI level, hundreds at the soak levels.
    const int level = s.options.level;
    const int cycles = s.options.frames > 0 ? s.options.frames : 8 * level + (level > 5 ? 40 * (level - 5) : 0);
    // The first cycles run with nothing else alive, so every one starts the
    // module from nothing; the rest beside a bystander instance, as in a host
    // with other clips running, where starting is cheap and leaks add up.
    const int coldCycles = std::max(3, cycles / 20);
    FrameDriver bystander(s.module);

    // Memory is sampled after each warm cycle.
    std::vector<double> resident, heap;
    long aliveAfterFirstWarmCycle = 0, aliveAfterWarmCycles = 0;
    long frame = 0;
    // One instantiate, a few frames, de-instantiate; after a warm cycle the
    // heap in use is sampled into `samples`.
    auto runCycle = [&](int cycle, std::vector<double>& samples) {
        const Size size = sizes[rng() % (sizeof sizes / sizeof sizes[0])];
        FrameDriver driver(s.module);
        if (!r.check(driver.start(size.width, size.height, error), s.where(kName, frame) + ": cycle " +
                                                                         std::to_string(cycle) + ": " + error))
            return;
        for (int k = 0; k < kFramesPerCycle; ++k, ++frame) {
            const HostClock clock = HostClock::steady(k);
            clip.update(size.width, size.height, clock.seconds, error);
            const FrameReport outcome = playFrame(driver, {}, clock, clip.descriptor());
            checkOutcome(r, s.where(kName, frame), outcome, Expect::Success,
                         "cycle " + std::to_string(cycle) + " at " + std::to_string(size.width) + "x" +
                             std::to_string(size.height));
            ++r.frames;
        }
        driver.stop();
        clip.release();
        if (cycle >= coldCycles) {
            // The driver keeps what the last draws used (and frees deleted
            // targets only once the GPU work is done): one bystander frame
            // and a wait, or the heap swings by tens of megabytes with the
            // size of the instance that just went.
            const HostClock clock = HostClock::steady(cycle);
            clip.update(64, 36, clock.seconds, error);
            checkOutcome(r, s.where(kName, frame), playFrame(bystander, {}, clock, clip.descriptor()), Expect::Success,
                         "bystander after cycle " + std::to_string(cycle));
            ++r.frames;
            clip.release();
            glFinish();
            resident.push_back(static_cast<double>(residentBytes()));
            samples.push_back(static_cast<double>(heapBytes()));
            // With only the bystander alive, what a cycle made must be gone.
            const long alive = GLCensus::take().total();
            if (cycle == coldCycles)
                aliveAfterFirstWarmCycle = alive;
            aliveAfterWarmCycles = std::max(aliveAfterWarmCycles, alive);
        }
    };
    int cycle = 0;
    for (; cycle < cycles && !r.tooManyFailures(); ++cycle) {
        if (cycle == coldCycles && !r.check(bystander.start(64, 36, error), s.where(kName, frame) + ": " + error))
            break;
        runCycle(cycle, heap);
    }
    // A leak keeps growing at its own pace; the driver on a busy machine now
    // and then steps up once and stays there (more of its work in flight, so
    // more scene memory pooled). Growth over the limit is therefore looked at
    // a second time over as many cycles again, and counts only if it goes on.
    double growth = growthPerCycle(heap);
    double growthAgain = growth;
    if (growth > kGrowthPerCycleLimit && !r.tooManyFailures()) {
        std::vector<double> again;
        const int extra = static_cast<int>(heap.size());
        for (int k = 0; k < extra && !r.tooManyFailures(); ++k, ++cycle)
            runCycle(cycle, again);
        growthAgain = growthPerCycle(again);
        r.figure("heap growth KB per cycle, second look", growthAgain / 1024.0);
    }
    bystander.stop();
    r.figure("GL objects gained across warm cycles", static_cast<double>(aliveAfterWarmCycles - aliveAfterFirstWarmCycle));
    r.check(aliveAfterWarmCycles <= aliveAfterFirstWarmCycle,
            s.where(kName, frame) + ": GL objects alive beside one instance grow from " +
                std::to_string(aliveAfterFirstWarmCycle) + " to " + std::to_string(aliveAfterWarmCycles) +
                " over the instantiate/de-instantiate cycles");

    // A crowd: many instances alive at once, each drawing, gone in random order.
    const int crowd = std::max(32, 8 * (level - 1));
    std::vector<std::unique_ptr<FrameDriver>> drivers;
    for (int i = 0; i < crowd; ++i) {
        auto driver = std::make_unique<FrameDriver>(s.module);
        if (!r.check(driver->start(64, 36, error), s.where(kName, frame) + ": instance " + std::to_string(i + 1) +
                                                      " of " + std::to_string(crowd) + ": " + error))
            break;
        drivers.push_back(std::move(driver));
    }
    for (size_t i = 0; i < drivers.size(); ++i, ++frame) {
        const HostClock clock = HostClock::steady(static_cast<long>(i));
        clip.update(64, 36, clock.seconds, error);
        checkOutcome(r, s.where(kName, frame), playFrame(*drivers[i], {}, clock, clip.descriptor()), Expect::Success,
                     "instance " + std::to_string(i + 1) + " of " + std::to_string(drivers.size()) + " alive");
        ++r.frames;
    }
    std::shuffle(drivers.begin(), drivers.end(), rng);
    for (auto& driver : drivers)
        driver->stop();
    drivers.clear();
    clip.release();
    r.figure("instances at once", crowd);

    // Instantiates a module may refuse; refused or not, nothing may stay behind.
    const ViewportRecord refusable[] = {{0, 0, 0, 0}, {0, 0, 0, 720}, {0, 0, 100000, 100000}, {5, 7, 1, 1}};
    for (const ViewportRecord& viewport : refusable) {
        const hostkit::Reply reply = s.module.instantiate(viewport);
        if (!reply.failed() && reply.asPointer() != nullptr)
            s.module.deinstantiate(reply.asPointer());
        r.check(hostkit::takeGLErrors().empty(), s.where(kName, frame) + ": instantiate at " +
                                                     std::to_string(viewport.width) + "x" +
                                                     std::to_string(viewport.height) + " left GL errors");
    }

    const GLCensus after = GLCensus::take();
    const long left = after.growthTotal(baseline);
    r.figure("cycles", cycles);
    r.figure("cold cycles", coldCycles);
    r.figure("GL objects left", static_cast<double>(left));
    r.check(left <= s.options.allowKeptObjects,
            s.where(kName, frame) + ": after the last de-instantiate the context still holds " +
                after.growthSince(baseline) + " (allowed: " + std::to_string(s.options.allowKeptObjects) + ")");
    const std::string errors = hostkit::takeGLErrors();
    r.check(errors.empty(), s.where(kName, frame) + ": GL errors pending at the end: " + errors +
                                (errorsBefore.empty() ? "" : " (before: " + errorsBefore + ")"));

    r.figure("resident MB", resident.empty() ? 0.0 : resident.back() / (1024.0 * 1024.0));
    if (heap.size() >= 9) {
        r.figure("heap MB", heap.back() / (1024.0 * 1024.0));
        r.figure("heap growth KB per cycle", growth / 1024.0);
        const double leak = std::min(growth, growthAgain);
        r.check(!residentGrowthIsMeaningful() || leak <= kGrowthPerCycleLimit,
                s.where(kName, frame) + ": heap memory in use grows " + std::to_string(growth / 1024.0) +
                    " KB per instantiate/de-instantiate cycle and " + std::to_string(growthAgain / 1024.0) +
                    " KB over as many cycles again (limit " + std::to_string(kGrowthPerCycleLimit / 1024.0) + " KB)");
    }
}

} // namespace validate
