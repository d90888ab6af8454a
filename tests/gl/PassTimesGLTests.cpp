// The pass-time report's GL side: it keeps its stage queries per context and
// prints each stage's own GPU time.

#include "GLFixture.h"
#include "GLHook.h"

#include "framework/PassTimes.h"
#include "gltoolkit/GL.h"
#include "gltoolkit/RenderTarget.h"
#include "gltoolkit/ScopedBindings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// A little GPU work for the timers to measure.
void drawSomething(const ffglex::RenderTarget& target)
{
    ffglex::ScopedDrawTarget into(target.GetFramebufferId(), static_cast<GLsizei>(target.GetWidth()),
                                  static_cast<GLsizei>(target.GetHeight()));
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Three of the loader's entry points replaced for one scope by a GPU whose
// clock the test advances: a time-elapsed query's result is the clock's
// advance between its begin and its end. The real queries still run beside
// it, so the GL sees every call. Software rasterisers answer real timer
// queries with figures that cannot be told apart; this one cannot.
class GpuWithTestClock {
public:
    GpuWithTestClock()
    {
        nowNs = 0;
        openQuery = 0;
        startNs.clear();
        elapsedNs.clear();
    }

    static void work(GLuint64 ms) { nowNs += ms * 1000000u; }

private:
    using Begin = vesktest::GLHook<glad_glBeginQuery>;
    using End = vesktest::GLHook<glad_glEndQuery>;
    using Result = vesktest::GLHook<glad_glGetQueryObjectui64v>;

    static void GLAPIENTRY beginQuery(GLenum target, GLuint id)
    {
        Begin::real(target, id);
        if (target == GL_TIME_ELAPSED) {
            openQuery = id;
            startNs[id] = nowNs;
        }
    }
    static void GLAPIENTRY endQuery(GLenum target)
    {
        End::real(target);
        if (target == GL_TIME_ELAPSED)
            elapsedNs[openQuery] = nowNs - startNs[openQuery];
    }
    static void GLAPIENTRY queryResult(GLuint id, GLenum name, GLuint64* value)
    {
        Result::real(id, name, value);
        if (name == GL_QUERY_RESULT && elapsedNs.count(id) != 0)
            *value = elapsedNs[id];
    }

    static inline GLuint64 nowNs = 0;
    static inline GLuint openQuery = 0;
    static inline std::map<GLuint, GLuint64> startNs;
    static inline std::map<GLuint, GLuint64> elapsedNs;
    Begin begin{&beginQuery};
    End end{&endQuery};
    Result result{&queryResult};
};

// Stage k does k + 1 ms of GPU work every frame: a report that gave one
// stage's figure to another, or lumped stages together, would not print
// these lines.
TEST(PassTimeReport, PrintsEachStagesOwnGpuTimeEveryThirtyFrames)
{
    ffglex::RenderTarget target;
    ASSERT_TRUE(target.Create(16, 16, GL_RGBA8));
    std::FILE* output = std::tmpfile();
    ASSERT_NE(output, nullptr);
    fx::PassTimeReport report(output);

    {
        GpuWithTestClock gpu;
        for (int frame = 1; frame <= 2 * fx::passTimesReportFrames; ++frame) {
            for (int stage = -1; stage <= fx::stageCount; ++stage) { // out-of-range stages are ignored
                report.markStage(stage);
                drawSomething(target);
                if (stage >= 0 && stage < fx::stageCount)
                    GpuWithTestClock::work(static_cast<GLuint64>(stage) + 1u);
            }
            report.endFrame();
            GpuWithTestClock::work(1000); // the host's own work between frames
            if (frame == fx::passTimesReportFrames - 1) {
                EXPECT_EQ(std::ftell(output), 0L);
            }
        }
        ASSERT_TRUE(vesktest::glOk());
    }

    std::rewind(output);
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, output))
        text += buffer;
    std::fclose(output);
    const std::string line =
        "passes ms: stab 1.000 fields 2.000 hist 3.000 pre 4.000 state 5.000 main 6.000 blit 7.000 debris 8.000\n";
    EXPECT_EQ(text, line + line);

    report.releaseQueries();
    target.Release();
    EXPECT_TRUE(vesktest::glOk());
}

TEST(PassTimeReport, EachContextUsesItsOwnQueries)
{
    hostkit::HeadlessGL& gl = vesktest::headlessGL();
    std::string error;
    const hostkit::HeadlessGL::Context other = gl.createContext(error);
    ASSERT_NE(other, nullptr) << error;
    std::FILE* output = std::tmpfile();
    ASSERT_NE(output, nullptr);
    fx::PassTimeReport report(output);

    // A frame in the primary context that never reached its end, then frames
    // in the other context and back: no query of one context is used, ended
    // or begun in the other.
    report.markStage(fx::stageStab);
    ASSERT_TRUE(gl.makeCurrent(other));
    report.markStage(fx::stageStab);
    report.markStage(fx::stageMain);
    report.endFrame();
    EXPECT_TRUE(vesktest::glOk());
    report.releaseQueries();
    ASSERT_TRUE(gl.makeCurrent(gl.primary()));
    gl.destroyContext(other);

    report.markStage(fx::stageFields);
    report.endFrame();
    EXPECT_EQ(report.framesCounted(), 2);
    EXPECT_TRUE(vesktest::glOk());
    report.releaseQueries();
    std::fclose(output);
}

} // namespace
