// The pass-time report without GL: its lines, and its synchronous mode, which
// times stages on the CPU's clock.
#include "framework/PassTimes.h"
#include "framework/PerfTestHooks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

double fakeSeconds = 0.0;
double fakeClock() { return fakeSeconds; }

TEST(PassTimesLine, AveragesThirtyFramesPerStage)
{
    const double sums[fx::stageCount] = {3.0, 30.0, 0.0, 0.03, 1.5, 45.0, 0.6, 300.0};
    EXPECT_EQ(fx::formatPassTimesLine(sums), "passes ms: stab 0.100 fields 1.000 hist 0.000 pre 0.001 state 0.050 "
                                             "main 1.500 blit 0.020 debris 10.000\n");
}

// The synchronous mode charges each stage and part with the clock time
// between its mark and the next; with no GL context it only reads the clock.
// Stage k does k + 1 ms of work here, so a mode that lumped stages together,
// or charged the host's time between frames, would not print these figures.
TEST(PassTimeReport, SynchronousModeTimesEachStageAndPartOnTheClock)
{
    fakeSeconds = 100.0;
    fx::setPerfClockForTesting(&fakeClock);
    std::FILE* output = std::tmpfile();
    ASSERT_NE(output, nullptr);
    fx::PassTimeReport report(output, fx::PassClock::finishedCpu);
    auto work = [](double ms) { fakeSeconds += ms / 1000.0; };

    // A frame cut short: its open stage must not absorb the gap before the next.
    report.markStage(fx::stageStab);
    work(5000.0);
    for (int frame = 0; frame < fx::passTimesReportFrames; ++frame) {
        report.markPart(fx::partBlur); // outside any stage: ignored
        work(100.0);
        for (int stage = -1; stage <= fx::stageCount; ++stage) { // out-of-range stages are ignored
            report.markStage(stage);
            if (stage == fx::stageFields) {
                work(0.25);
                report.markPart(fx::partMask);
                work(0.75);
                report.markPart(fx::partPhysics);
                work(1.0);
            } else if (stage == fx::stageDebris) {
                report.markPart(fx::partDebrisDraw);
                work(8.0);
            } else if (stage >= 0 && stage < fx::stageCount) {
                work(stage + 1.0);
            }
        }
        report.endFrame();
        work(1000.0); // the host's own time between frames
    }
    fx::setPerfClockForTesting(nullptr);

    std::rewind(output);
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, output))
        text += buffer;
    std::fclose(output);
    EXPECT_EQ(report.framesCounted(), fx::passTimesReportFrames);
    EXPECT_EQ(text, "passes ms: stab 1.000 fields 2.000 hist 3.000 pre 4.000 state 5.000 main 6.000 blit 7.000 "
                    "debris 8.000\n"
                    "stage parts ms: stabilise 0.000 reveal 0.000 mask 0.750 blur 0.000 smooth 0.000 motion 0.000 "
                    "physics 1.000 inertia 0.000 debris-sim 0.000 debris-atlas 0.000 debris-tiles 0.000 "
                    "debris-draw 8.000 main-tiles 0.000 main-draw 0.000\n");
}

} // namespace
