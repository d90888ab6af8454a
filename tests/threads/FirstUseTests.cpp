// The first use of a freshly loaded module from two host threads at once,
// each with its own context, through plugMain: both instantiate (code 18)
// while neither prototype nor GL loader exists yet, then read their
// parameters' display texts (code 7) over and over. Each thread must get its
// own instance's texts and the module must end with one prototype. Built
// and run under the thread sanitizer as well (tools/run-tsan.sh), where any
// race on the way is a failure even when the timing hides it.

#include "GLFixture.h"
#include "ModuleTestSupport.h"
#include "TestEffectParams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

using namespace ffgl;

namespace {

constexpr ViewportRecord kViewport{0, 0, 32, 24};
constexpr int kReads = 20000;

struct ThreadRun {
    hostkit::HeadlessGL::Context context = nullptr;
    float amount = 0.0f;
    void* instance = nullptr;
    std::string failures;
};

// Waits until every thread is ready, so the first calls really overlap.
void startTogether(std::atomic<int>& ready, int threads)
{
    ready.fetch_add(1);
    while (ready.load() < threads)
        std::this_thread::yield();
}

void firstUse(hostkit::HeadlessGL& gl, const hostkit::Module& module, ThreadRun& run, std::atomic<int>* ready,
              std::uint32_t amountIndex)
{
    const bool current = gl.makeCurrent(run.context);
    startTogether(ready[0], 2);
    const hostkit::Reply made = current ? module.instantiate(kViewport) : hostkit::Reply{};
    if (made.failed() || !made.asPointer()) {
        run.failures = current ? "instantiate failed" : "makeCurrent failed";
        startTogether(ready[1], 2);
        gl.releaseCurrent();
        return;
    }
    run.instance = made.asPointer();
    module.setFloat(run.instance, amountIndex, run.amount);
    // The reads of both threads overlap too.
    startTogether(ready[1], 2);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%f", static_cast<double>(run.amount));
    expected[15] = '\0'; // display texts are at most 15 characters
    for (int k = 0; k < kReads && run.failures.empty(); ++k) {
        const char* text = module.displayValue(run.instance, amountIndex).asText();
        const std::string shown = text ? std::string(text) : "(null)";
        if (shown != expected)
            run.failures = "display text " + shown + ", expected " + expected + " on read " + std::to_string(k);
    }
    gl.releaseCurrent();
}

void checkFirstUse(const char* path, std::uint32_t amountIndex, bool countsObjects)
{
    vesktest::FreshModule module(path);
    ASSERT_TRUE(module.loaded()) << module.error();
    hostkit::HeadlessGL& gl = vesktest::headlessGL();
    std::string error;
    ThreadRun runs[2];
    runs[0].amount = 0.25f;
    runs[1].amount = 0.75f;
    for (ThreadRun& run : runs) {
        run.context = gl.createContext(error);
        ASSERT_NE(run.context, nullptr) << error;
    }
    gl.releaseCurrent();
    std::atomic<int> ready[2] = {0, 0};
    std::thread threads[2];
    for (int t = 0; t < 2; ++t)
        threads[t] = std::thread(firstUse, std::ref(gl), std::cref(*module), std::ref(runs[t]), ready,
                                 amountIndex);
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_TRUE(gl.makeCurrent(gl.primary()));
    for (const ThreadRun& run : runs)
        EXPECT_EQ(run.failures, "") << "thread with amount " << run.amount;

    // Each instance goes in its own context; then the objects left are the
    // prototype and a probe instance, once.
    for (ThreadRun& run : runs) {
        if (run.instance) {
            ASSERT_TRUE(gl.makeCurrent(run.context));
            EXPECT_EQ(module->deinstantiate(run.instance).raw, FF_SUCCESS);
        }
    }
    ASSERT_TRUE(gl.makeCurrent(gl.primary()));
    if (countsObjects) {
        const hostkit::Reply probe = module->instantiate(kViewport);
        ASSERT_FALSE(probe.failed());
        EXPECT_EQ(vesktest::liveObjects(*module, probe.asPointer()), 2.0f) << "one prototype and the probe";
        module->deinstantiate(probe.asPointer());
    }
    for (ThreadRun& run : runs)
        gl.destroyContext(run.context);
    ASSERT_TRUE(gl.makeCurrent(gl.primary()));
    EXPECT_TRUE(vesktest::glOk());
}

TEST(FirstUse, TwoThreadsInstantiateAFreshTestEffectAtOnce)
{
    checkFirstUse(VESK_TEST_MODULE_PATH, testeffect::kAmount, true);
}

TEST(FirstUse, TwoThreadsInstantiateAFreshVeskGooAtOnce)
{
    // "Thickness", a range parameter.
    checkFirstUse(VESK_GOO_MODULE_PATH, 1, false);
}

} // namespace
