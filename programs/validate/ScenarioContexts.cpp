// contexts: hosts with several GL contexts. A reference run in one context
// first; then instances in two unshared contexts, interleaved frame by frame,
// must each draw the reference pictures, and de-instantiated in their own
// contexts must leave neither context holding objects. A host that
// de-instantiates while another context is current must not damage that
// context's instance. At level 4 and up two threads, each with its own
// context and instance, render at the same time.

#include "programs/validate/Census.h"
#include "programs/validate/Checks.h"
#include "programs/kit/GLStateSnapshot.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace validate {

namespace {

constexpr const char* kName = "contexts";

using Pictures = std::vector<std::vector<float>>;

// Under Mesa's llvmpipe (22.3) a host thread reading pixels while another
// thread's context draws crashes inside the driver about once in a hundred
// runs (the cores: one thread drawing, the other in glReadPixels, in the
// same driver function); with the host's own GL work kept apart from the
// frames, not once in six hundred. So the threads' frames overlap one
// another, which is what is tested, while the host's uploads, read-backs,
// instantiations and teardowns wait until no frame is being drawn.
class HostTransfers {
public:
    std::shared_lock<std::shared_mutex> frame() { return std::shared_lock<std::shared_mutex>(gate); }
    std::unique_lock<std::shared_mutex> transfer() { return std::unique_lock<std::shared_mutex>(gate); }

private:
    std::shared_mutex gate;
};

// Renders `frames` frames of a fresh instance in the current context and
// compares them with `reference` (when given); returns the pictures. Failure
// lines go to `failures` so threads can each keep their own; threads share
// `transfers`.
Pictures render(Session& s, int frames, const Pictures* reference, const std::string& who,
                std::vector<std::string>& failures, long& checks, HostTransfers& transfers)
{
    Pictures pictures;
    std::string error;
    FrameDriver driver(s.module);
    InputClip clip;
    bool started = false;
    {
        auto lock = transfers.transfer();
        started = driver.start(s.options.width, s.options.height, error);
    }
    if (!started) {
        failures.push_back(who + ": " + error);
        return pictures;
    }
    for (int k = 0; k < frames; ++k) {
        const HostClock clock = HostClock::steady(k);
        {
            auto lock = transfers.transfer();
            clip.update(s.options.width, s.options.height, clock.seconds, error);
        }
        FrameReport outcome;
        {
            auto lock = transfers.frame();
            outcome = playFrame(driver, {}, clock, clip.descriptor());
        }
        ++checks;
        if (!outcome.reply.succeeded() || !outcome.glErrors.empty())
            failures.push_back(s.where(kName, k) + ": " + who + ": code 17 " +
                               (outcome.reply.succeeded() ? "succeeded" : "failed") + ", GL errors: " +
                               (outcome.glErrors.empty() ? "none" : outcome.glErrors));
        {
            auto lock = transfers.transfer();
            pictures.push_back(driver.readFloat());
        }
        if (reference && static_cast<size_t>(k) < reference->size() && s.options.hostDriven) {
            ++checks;
            const PictureDifference d =
                comparePictures(pictures.back(), (*reference)[static_cast<size_t>(k)], s.options.width,
                                s.options.height);
            if (!matches(d))
                failures.push_back(s.where(kName, k) + ": " + who + ": differs from the single-context run: " +
                                   d.summary());
        }
    }
    auto lock = transfers.transfer();
    driver.stop();
    clip.release();
    return pictures;
}

void collect(ScenarioResult& r, std::vector<std::string>& failures, long checks)
{
    for (const std::string& f : failures)
        r.fail(f);
    r.checks += checks;
    failures.clear();
}

} // namespace

void runContexts(Session& s, ScenarioResult& r)
{
    const int frames = std::max(3, s.frames(1));
    const int width = s.options.width, height = s.options.height;
    std::vector<std::string> failures;
    long checks = 0;
    std::string error;
    hostkit::HeadlessGL::Context first = s.gl.current();
    hostkit::HeadlessGL::Context second = s.gl.createContext(error);
    if (!r.check(second != nullptr, kName + std::string(": a second context: ") + error))
        return;
    const GLCensus firstBaseline = GLCensus::take();
    s.gl.makeCurrent(second);
    const GLCensus secondBaseline = GLCensus::take();
    s.gl.makeCurrent(first);

    HostTransfers alone;
    const Pictures reference = render(s, frames, nullptr, "reference run", failures, checks, alone);
    collect(r, failures, checks);
    r.frames += frames;

    // Two contexts, interleaved.
    {
        FrameDriver a(s.module), b(s.module);
        InputClip clipA, clipB;
        s.gl.makeCurrent(first);
        const bool startedA = a.start(width, height, error);
        s.gl.makeCurrent(second);
        const bool startedB = b.start(width, height, error);
        if (r.check(startedA && startedB, kName + std::string(": two contexts: ") + error)) {
            for (int k = 0; k < frames; ++k) {
                const HostClock clock = HostClock::steady(k);
                for (int which = 0; which < 2; ++which) {
                    s.gl.makeCurrent(which == 0 ? first : second);
                    FrameDriver& d = which == 0 ? a : b;
                    InputClip& clip = which == 0 ? clipA : clipB;
                    clip.update(width, height, clock.seconds, error);
                    const std::string who = which == 0 ? "first context, interleaved" : "second context, interleaved";
                    checkOutcome(r, s.where(kName, k), playFrame(d, {}, clock, clip.descriptor()), Expect::Success,
                                 who);
                    const PictureDifference diff =
                        comparePictures(d.readFloat(), reference[static_cast<size_t>(k)], width, height);
                    if (s.comparesPictures(r, "the pictures against a single-context run"))
                        r.check(matches(diff), s.where(kName, k) + ": " + who +
                                                   ": differs from the single-context run: " + diff.summary());
                    ++r.frames;
                }
            }
        }
        s.gl.makeCurrent(first);
        a.stop();
        clipA.release();
        s.gl.makeCurrent(second);
        b.stop();
        clipB.release();
        const GLCensus secondAfter = GLCensus::take();
        r.check(secondAfter.growthTotal(secondBaseline) <= s.options.allowKeptObjects,
                kName + std::string(": the second context still holds ") + secondAfter.growthSince(secondBaseline) +
                    " after its instance went");
        s.gl.makeCurrent(first);
        const GLCensus firstAfter = GLCensus::take();
        r.check(firstAfter.growthTotal(firstBaseline) <= s.options.allowKeptObjects,
                kName + std::string(": the first context still holds ") + firstAfter.growthSince(firstBaseline) +
                    " after its instances went");
    }

    // De-instantiate from the wrong context: the other context's instance must
    // keep drawing its pictures. Two fresh contexts with the same history, so
    // the module's objects carry the same names in both, as in a host that
    // opens a context per output.
    {
        hostkit::HeadlessGL::Context left = s.gl.createContext(error);
        hostkit::HeadlessGL::Context right = s.gl.createContext(error);
        FrameDriver a(s.module), b(s.module);
        InputClip clipA, clipB;
        bool started = left && right && s.gl.makeCurrent(left) && a.start(width, height, error) &&
                       clipA.update(width, height, 0.0, error);
        if (started)
            playFrame(a, {}, HostClock::steady(0), clipA.descriptor());
        started = started && s.gl.makeCurrent(right) && b.start(width, height, error);
        if (r.check(started, kName + std::string(": wrong-context run: ") + error)) {
            // The right context is current: a host tearing down the left
            // context's instance from here.
            s.module.deinstantiate(a.instance());
            a.abandon();
            r.check(hostkit::takeGLErrors().empty(),
                    kName + std::string(": de-instantiating from another context left GL errors there"));
            for (int k = 0; k < frames; ++k) {
                const HostClock clock = HostClock::steady(k);
                clipB.update(width, height, clock.seconds, error);
                const std::string who = "an instance whose neighbour in another context was de-instantiated from here";
                checkOutcome(r, s.where(kName, k), playFrame(b, {}, clock, clipB.descriptor()), Expect::Success, who);
                const PictureDifference diff =
                    comparePictures(b.readFloat(), reference[static_cast<size_t>(k)], width, height);
                if (s.comparesPictures(r, "the pictures against a single-context run"))
                    r.check(matches(diff), s.where(kName, k) + ": " + who +
                                               ": differs from the single-context run: " + diff.summary());
                ++r.frames;
            }
        }
        b.stop();
        clipB.release();
        if (left) {
            // The host's own objects of the left context go there.
            s.gl.makeCurrent(left);
            a.stop();
            clipA.release();
        }
        s.gl.makeCurrent(first);
        if (left)
            s.gl.destroyContext(left);
        if (right)
            s.gl.destroyContext(right);
    }

    // Two threads, each with its own context and instance, at the same time.
    if (s.options.level >= 4) {
        hostkit::HeadlessGL::Context third = s.gl.createContext(error);
        s.gl.releaseCurrent();
        std::atomic<int> ready{0};
        HostTransfers transfers;
        std::vector<std::string> threadFailures[2];
        long threadChecks[2] = {0, 0};
        auto worker = [&](int which) {
            s.gl.makeCurrent(which == 0 ? second : third);
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
            render(s, frames, &reference, which == 0 ? "thread 1" : "thread 2", threadFailures[which],
                   threadChecks[which], transfers);
            s.gl.releaseCurrent();
        };
        if (r.check(third != nullptr, kName + std::string(": a third context: ") + error)) {
            std::thread one(worker, 0), two(worker, 1);
            one.join();
            two.join();
            for (int which = 0; which < 2; ++which)
                collect(r, threadFailures[which], threadChecks[which]);
            r.frames += 2 * frames;
        }
        s.gl.makeCurrent(first);
        if (third)
            s.gl.destroyContext(third);
        r.figure("threads", 2);
    }
    s.gl.destroyContext(second);
    s.gl.makeCurrent(first);
    r.figure("contexts", s.options.level >= 4 ? 3 : 2);
}

} // namespace validate
