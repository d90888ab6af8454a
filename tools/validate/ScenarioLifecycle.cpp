// lifecycle: instantiate -> a few frames -> de-instantiate, over and over at
// changing sizes; a crowd of instances alive at once; instantiates the module
// should refuse. After the last de-instantiate no GL object may be left
// beyond what the module documents as kept (--allow-kept), no GL error may be
// pending, and the heap memory in use must not grow from cycle to cycle (the
// resident size is a figure: the driver maps and unmaps large blocks).

#include "tools/validate/Census.h"
#include "tools/validate/Checks.h"
#include "tools/hostkit/GLStateSnapshot.h"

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

// Bytes per cycle that count as growth: well above allocator noise, well
// below what one leaked target or program costs.
constexpr double kGrowthPerCycleLimit = 16 * 1024.0;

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
    Driver bystander(s.module);

    // Memory is sampled after each warm cycle.
    std::vector<double> resident, heap;
    long frame = 0;
    for (int cycle = 0; cycle < cycles && !r.tooManyFailures(); ++cycle) {
        if (cycle == coldCycles && !r.check(bystander.start(64, 36, error), s.where(kName, frame) + ": " + error))
            break;
        const Size size = sizes[rng() % (sizeof sizes / sizeof sizes[0])];
        Driver driver(s.module);
        if (!r.check(driver.start(size.width, size.height, error), s.where(kName, frame) + ": cycle " +
                                                                         std::to_string(cycle) + ": " + error))
            continue;
        for (int k = 0; k < kFramesPerCycle; ++k, ++frame) {
            const FrameClock clock = FrameClock::steady(k);
            clip.update(size.width, size.height, clock.time, error);
            const FrameOutcome outcome = driver.frame({}, clock, clip.descriptor());
            checkOutcome(r, s.where(kName, frame), outcome, Expect::Success,
                         "cycle " + std::to_string(cycle) + " at " + std::to_string(size.width) + "x" +
                             std::to_string(size.height));
            ++r.frames;
        }
        driver.stop();
        clip.release();
        if (cycle >= coldCycles) {
            resident.push_back(static_cast<double>(residentBytes()));
            heap.push_back(static_cast<double>(heapBytes()));
        }
    }
    bystander.stop();

    // A crowd: many instances alive at once, each drawing, gone in random order.
    const int crowd = std::max(32, 8 * (level - 1));
    std::vector<std::unique_ptr<Driver>> drivers;
    for (int i = 0; i < crowd; ++i) {
        auto driver = std::make_unique<Driver>(s.module);
        if (!r.check(driver->start(64, 36, error), s.where(kName, frame) + ": instance " + std::to_string(i + 1) +
                                                      " of " + std::to_string(crowd) + ": " + error))
            break;
        drivers.push_back(std::move(driver));
    }
    for (size_t i = 0; i < drivers.size(); ++i, ++frame) {
        const FrameClock clock = FrameClock::steady(static_cast<long>(i));
        clip.update(64, 36, clock.time, error);
        checkOutcome(r, s.where(kName, frame), drivers[i]->frame({}, clock, clip.descriptor()), Expect::Success,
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
    if (heap.size() >= 8) {
        // Growth per cycle from a least-squares line over the second half:
        // the driver's caches (shader variants, JIT code) fill during the
        // first, while a leak keeps its pace.
        const size_t first = heap.size() / 2;
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (size_t i = first; i < heap.size(); ++i) {
            const double x = static_cast<double>(i);
            n += 1;
            sx += x;
            sy += heap[i];
            sxx += x * x;
            sxy += x * heap[i];
        }
        const double slope = (n * sxy - sx * sy) / std::max(1.0, n * sxx - sx * sx);
        r.figure("heap MB", heap.back() / (1024.0 * 1024.0));
        r.figure("heap growth KB per cycle", slope / 1024.0);
        r.check(!residentGrowthIsMeaningful() || slope <= kGrowthPerCycleLimit,
                s.where(kName, frame) + ": heap memory in use grows " + std::to_string(slope / 1024.0) +
                    " KB per instantiate/de-instantiate cycle (limit " +
                    std::to_string(kGrowthPerCycleLimit / 1024.0) + " KB)");
    }
}

} // namespace validate
