#pragma once
// The pass-time report, one of the two measuring tools of the frame pipeline
// (the other is PerfLog.h), off by default and invisible to the host.
//
// When "FX_PASS_TIMES" is set at load time, markStage and reportPassTimes
// measure each stage's GPU time (PipelineStages.h) and print their averages
// over 30 frames to the standard error stream. It waits for the GPU every
// frame, so it stays off otherwise. A frame cut short before reportPassTimes
// does no harm: the next frame in that context ends its open query.
//
// Synchronous stage times: when "FX_PASS_SYNC" is also set at load time, the
// report times the stages on the CPU's monotonic clock instead, finishing the
// GL at every stage mark, so a stage's figure is the time its GL work really
// took on any driver (software rasterisers answer timer queries with figures
// that cannot be told apart). In this mode the finer parts marked with
// markStagePart get a second line after the stage line. Without "FX_PASS_SYNC"
// nothing changes; without "FX_PASS_TIMES" it does nothing.
//
// Everything here runs on the host's render thread; hosts that render
// instances in different contexts on different threads reach the
// process-wide report one at a time, through its lock.

#include "framework/PipelineStages.h"
#include "gltoolkit/GL.h"
#include "platform/Platform.h"

#include <cstdio>
#include <string>
#include <vector>

namespace fx {

constexpr int passTimesReportFrames = 30;

// Set once, during the module's static initialisation, when "FX_PASS_TIMES"
// is set (any value).
extern const bool passTimesOn;
// Likewise for "FX_PASS_SYNC".
extern const bool passSyncOn;

// How the report times a stage.
enum class PassClock {
    gpuQueries, // time-elapsed queries, read at the end of the frame
    finishedCpu // glFinish and the CPU's monotonic clock at every mark
};

// Start of stage `stage` (0..stageCount - 1) of the current frame; other
// values are ignored. Does nothing unless passTimesOn.
void markStage(int stage);
// Start of part `part` (0..partCount - 1) inside the current stage; it ends
// at the next part or stage mark or at the end of the frame. Does nothing
// unless passTimesOn and passSyncOn.
void markStagePart(int part);
// End of the frame: collects the stage times (waiting for them) and prints the
// report every 30 frames. Does nothing unless passTimesOn.
void reportPassTimes();

// "passes ms: stab ... debris ...\n" with each stage's summed milliseconds
// divided by 30, stages named as in PipelineStages.h.
std::string formatPassTimesLine(const double (&sumsMs)[stageCount]);
// "stage parts ms: stabilise ... debris-draw ...\n", likewise.
std::string formatStagePartsLine(const double (&sumsMs)[partCount]);

// The measuring behind markStage and reportPassTimes, usable on its own (the
// process-wide one writes to stderr). Stage queries are made per GL context on
// first use in it, so instances in different contexts (or one moved to another
// context) never use, end or begin another context's query names. They are
// never deleted unless releaseQueries is asked; the sums and the frame count
// are shared by all contexts. With PassClock::finishedCpu no query is made:
// each mark finishes the current context's GL work and reads the tools' clock
// (PerfClock.h).
class PassTimeReport {
public:
    explicit PassTimeReport(std::FILE* output, PassClock clock = PassClock::gpuQueries);
    PassTimeReport(const PassTimeReport&) = delete;
    PassTimeReport& operator=(const PassTimeReport&) = delete;

    void markStage(int stage);
    // Only in the finishedCpu mode, and only inside an open stage.
    void markPart(int part);
    void endFrame();
    // Deletes the current context's stage queries (tests and tools that
    // tear their context down).
    void releaseQueries();

    long framesCounted() const { return frameCount; }

private:
    // Queries, stage marks and the open stage are per context: a query is
    // active only in the context that began it.
    struct ContextQueries {
        platform::GLContextHandle context = nullptr;
        GLuint queries[stageCount] = {};
        bool used[stageCount] = {};
        int openStage = -1;
    };
    ContextQueries* queriesOfCurrentContext(bool make);

    // The open stage and part of the finishedCpu mode and when they began.
    struct SyncMarks {
        int openStage = -1;
        double stageStart = 0.0;
        int openPart = -1;
        double partStart = 0.0;
    };
    void closeSyncStage(double now);
    void closeSyncPart(double now);

    std::FILE* output;
    PassClock clock;
    std::vector<ContextQueries> contexts;
    SyncMarks sync;
    double sumsMs[stageCount] = {};
    double partSumsMs[partCount] = {};
    long frameCount = 0;
};

} // namespace fx
