// The once-per-process GL loader step of instantiate (code 18).

#include "GLFixture.h"
#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ffgl;

namespace {

constexpr ViewportRecord kViewport{0, 0, 32, 32};

// Makes the fixture's context current again however the test ends.
struct RestoreContext {
    ~RestoreContext() { vesktest::headlessGL().makeCurrent(vesktest::headlessGL().primary()); }
};

TEST(HostLoader, RunsOnceAndIsNotAskedAgain)
{
    vesktest::FreshModule module(VESK_TEST_MODULE_PATH);
    ASSERT_TRUE(module.loaded()) << module.error();
    const hostkit::Reply first = module->instantiate(kViewport);
    ASSERT_FALSE(first.failed()) << "the loader succeeds with the core context current";

    // The test effect's own start needs no GL, so with no context current the
    // only thing that could fail is a second loader call.
    RestoreContext restore;
    vesktest::headlessGL().releaseCurrent();
    const hostkit::Reply second = module->instantiate(kViewport);
    EXPECT_FALSE(second.failed()) << "the loader ran again";
    if (!second.failed()) {
        EXPECT_EQ(module->deinstantiate(second.asPointer()).raw, FF_SUCCESS);
    }
    EXPECT_EQ(module->deinstantiate(first.asPointer()).raw, FF_SUCCESS);
}

// Runs in a child process (the module's loader state is process-wide and a
// failure is permanent): the first instantiate has no context current, so the
// loader fails; the next one, with a context, must still fail. It ends with
// _Exit: the verdict is the exit code, and the process's GL teardown is not
// part of what is tested.
[[noreturn]] void failLoaderThenRetry()
{
    hostkit::Module module;
    std::string error;
    if (!module.load(VESK_TEST_MODULE_PATH, error))
        std::_Exit(3);
    vesktest::headlessGL().releaseCurrent();
    const bool firstFailed = module.instantiate(kViewport).failed();
    if (!vesktest::headlessGL().makeCurrent(vesktest::headlessGL().primary()))
        std::_Exit(4);
    const bool secondFailed = module.instantiate(kViewport).failed();
    const bool thirdFailed = module.instantiate(kViewport).failed();
    std::_Exit(!firstFailed ? 1 : (!secondFailed || !thirdFailed) ? 2 : 0);
}

TEST(HostLoaderDeathTest, FailureIsPermanentForTheProcess)
{
    // A re-executed child starts from a clean process, with its own context.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit codes: 1 first instantiate succeeded without a context, 2 a later
    // one succeeded after the failure, 3 and 4 set-up problems.
    EXPECT_EXIT(failLoaderThenRetry(), testing::ExitedWithCode(0), "");
}

} // namespace
