// The performance log's GL side: frame-timer queries exist only while the log
// measures, give GPU figures without waiting, and go with releaseQueries.
// The pass-time report's GL side: PassTimesGLTests.cpp.

#include "GLFixture.h"
#include "GLHook.h"

#include "framework/PerfFolders.h"
#include "framework/PerfLog.h"
#include "framework/PerfTestHooks.h"
#include "gltoolkit/RenderTarget.h"
#include "gltoolkit/ScopedBindings.h"
#include "tests/ScopedEnvironment.h"

#include "gltoolkit/GL.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vesktest::ScopedEnvironment;

double fakeSeconds = 0.0;
double fakeClock() { return fakeSeconds; }

// A little GPU work for the timers to measure.
void drawSomething(const ffglex::RenderTarget& target)
{
    ffglex::ScopedFramebufferBinding binding(target.GetFramebufferId());
    ffglex::ScopedViewport viewport;
    target.ApplyViewport();
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

std::vector<std::string> readLines(const fs::path& file)
{
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A private documents folder, a fake clock, none of the log's variables set
// and a small target to draw into.
class PerfLogGL : public testing::Test {
protected:
    void SetUp() override
    {
        std::random_device seed;
        root = fs::temp_directory_path() / ("vesk-perf-gl-" + std::to_string(seed()));
        veskFx = root / "docs" / "VeskFX";
        fs::create_directories(veskFx);
        fxPerf.unset();
        oneDrive.unset();
        userProfile.unset();
        publicFolder.unset();
        fx::setDocumentsFolderForTesting((root / "docs").string());
        fx::setPerfClockForTesting(&fakeClock);
        fx::resetPerfSwitchForTesting();
        ASSERT_TRUE(target.Create(16, 16, GL_RGBA8));
    }

    void TearDown() override
    {
        target.Release();
        fx::resetPerfSwitchForTesting();
        fx::setPerfClockForTesting(nullptr);
        fx::setDocumentsFolderForTesting(std::nullopt);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Frames every half second; glFinish between frames lets the next frame
    // collect the previous one's timestamps.
    void runFrames(fx::PerfLog& log, double from, double until)
    {
        for (double t = from; t < until; t += 0.5) {
            fakeSeconds = t;
            log.beginFrameTiming();
            drawSomething(target);
            fakeSeconds = t + 0.004;
            log.endFrameTiming(64, 32, 1.0f);
            glFinish();
        }
    }

    fs::path root;
    fs::path veskFx;
    ffglex::RenderTarget target;
    ScopedEnvironment fxPerf{"FX_PERF"};
    ScopedEnvironment oneDrive{"OneDrive"};
    ScopedEnvironment userProfile{"USERPROFILE"};
    ScopedEnvironment publicFolder{"PUBLIC"};
};

TEST_F(PerfLogGL, NoQueriesWhileOff)
{
    fx::PerfLog log;
    runFrames(log, 100.0, 112.0);
    EXPECT_FALSE(log.active());
    EXPECT_FALSE(log.hasQueries());
    EXPECT_FALSE(fs::exists(veskFx / "perf.log"));
    EXPECT_TRUE(vesktest::glOk());
}

TEST_F(PerfLogGL, MeasuresGpuTimeAndReleasesItsQueries)
{
    std::ofstream(veskFx / "perf_on").put('\n');
    fx::PerfLog log;
    runFrames(log, 100.0, 105.5);
    ASSERT_TRUE(vesktest::glOk());

    const std::vector<std::string> lines = readLines(veskFx / "perf.log");
    ASSERT_EQ(lines.size(), 1u);
    // 11 frames in the window; each slot's result is collected a frame later,
    // so the GPU average covers 10 of them and is never the "-1.00" of none.
    const std::regex figures(R"(.*    64x32    scale 100%    2\.2 fps  gpu +\d+\.\d\d ms \(max +\d+\.\d\d\)  cpu  4\.00 ms \(max  4\.00\))");
    EXPECT_TRUE(std::regex_match(lines[0], figures)) << lines[0];

    ASSERT_TRUE(log.hasQueries());
    const double windowStart = log.window().startTime;
    std::vector<GLuint> queries;
    for (int i = 0; i < 2 * fx::frameTimerSlots; ++i) {
        queries.push_back(log.frameTimerQuery(i));
        EXPECT_TRUE(glIsQuery(queries.back())) << "query " << i;
    }
    log.releaseQueries();
    EXPECT_FALSE(log.hasQueries());
    for (GLuint query : queries)
        EXPECT_FALSE(glIsQuery(query));
    EXPECT_TRUE(vesktest::glOk());

    // The window (restarted by the frame that wrote the line) survives; the
    // next measured frame makes new queries.
    runFrames(log, 106.0, 106.5);
    EXPECT_TRUE(log.hasQueries());
    EXPECT_EQ(log.window().startTime, windowStart);
    EXPECT_EQ(log.window().cpuFrames, 1);
    log.releaseQueries();
    EXPECT_TRUE(vesktest::glOk());
}

// Three of the loader's entry points replaced for one scope: a timestamp
// result is never available, and every timestamp request and result read is
// counted. That holds frames in flight for as long as a test wants, on any GPU.
class GpuThatNeverFinishes {
public:
    GpuThatNeverFinishes()
    {
        stamps = 0;
        resultReads = 0;
    }

    static inline int stamps = 0;
    static inline int resultReads = 0;

private:
    using Availability = vesktest::GLHook<glad_glGetQueryObjectiv>;
    using Counter = vesktest::GLHook<glad_glQueryCounter>;
    using Result = vesktest::GLHook<glad_glGetQueryObjectui64v>;

    static void GLAPIENTRY neverAvailable(GLuint id, GLenum name, GLint* value)
    {
        if (name == GL_QUERY_RESULT_AVAILABLE)
            *value = 0;
        else
            Availability::real(id, name, value);
    }
    static void GLAPIENTRY countedCounter(GLuint id, GLenum target)
    {
        ++stamps;
        Counter::real(id, target);
    }
    static void GLAPIENTRY countedResult(GLuint id, GLenum name, GLuint64* value)
    {
        ++resultReads;
        Result::real(id, name, value);
    }

    Availability availability{&neverAvailable};
    Counter counter{&countedCounter};
    Result result{&countedResult};
};

TEST_F(PerfLogGL, BusySlotsSkipGpuTimingWithoutWaiting)
{
    std::ofstream(veskFx / "perf_on").put('\n');
    fx::PerfLog log;
    const auto frame = [&](int n) {
        fakeSeconds = 100.0 + n * 0.01;
        log.beginFrameTiming();
        drawSomething(target);
        log.endFrameTiming(16, 16, 1.0f);
    };
    {
        // No result ever arrives: the four slots fill on the first four
        // frames, each with its two stamps. The next six frames find their
        // slot still waiting: neither stamp is issued for them, no result is
        // read (that would wait), and only their CPU time counts.
        GpuThatNeverFinishes gpu;
        for (int n = 0; n < 10; ++n)
            frame(n);
        EXPECT_EQ(GpuThatNeverFinishes::stamps, 2 * fx::frameTimerSlots);
        EXPECT_EQ(GpuThatNeverFinishes::resultReads, 0);
        EXPECT_EQ(log.window().cpuFrames, 10);
        EXPECT_EQ(log.window().gpuFrames, 0);
    }
    // Once the GPU is done, the next frame collects the four waiting slots.
    glFinish();
    frame(10);
    EXPECT_EQ(log.window().gpuFrames, fx::frameTimerSlots);
    EXPECT_TRUE(vesktest::glOk());
    log.releaseQueries();
}

} // namespace
