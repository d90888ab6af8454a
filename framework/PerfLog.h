#pragma once
// The two optional measuring tools of the frame pipeline, both off by default
// and invisible to the host.
//
// Performance log: each instance owns a PerfLog. While "FX_PERF" is set or a
// marker "perf_on" exists in one of the candidate folders, it measures the
// CPU time of every OnRender and the GPU time of its commands (timestamp
// queries, never waiting for the GPU) and every five seconds appends one line
// to "perf.log". The pipeline calls, in this order within OnRender:
//
//     perfLog.beginFrameTiming();        // right after the output viewport is read
//     markStage(stageStab); ...          // at the start of each of the eight stages
//     reportPassTimes();                 // at the end, after unit 0 is made active
//     perfLog.endFrameTiming(w, h, renderScale);   // last
//
// and perfLog.releaseQueries() in OnGLStop, with the context still current.
//
// Pass-time report: when "FX_PASS_TIMES" is set at load time, markStage and
// reportPassTimes measure each stage's GPU time and print their averages over
// 30 frames to the standard error stream. It waits for the GPU every frame,
// so it stays off otherwise. A frame cut short before reportPassTimes does no
// harm: the next frame in that context ends its open query.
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
// instances in different contexts on different threads reach the process-wide
// pass-time report and the performance-log switch one at a time, through
// their locks.

#include "gltoolkit/GL.h"
#include "platform/Platform.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace fx {

// ---- Pass-time report -------------------------------------------------------

// The stages of the frame, in their fixed order.
enum PipelineStage : int {
    stageStab,
    stageFields,
    stageHist,
    stagePre,
    stageState,
    stageMain,
    stageBlit,
    stageDebris,
    stageCount
};

// Finer parts of some stages, timed only in the synchronous mode.
enum StagePart : int {
    partStabilise,
    partReveal,
    partMask,
    partBlur,
    partSmooth,
    partMotion,
    partPhysics,
    partInertia,
    partDebrisSim,
    partDebrisAtlas,
    partDebrisTiles,
    partDebrisDraw,
    partCount
};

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

// Start of stage `stage` (0..7) of the current frame; other values are
// ignored. Does nothing unless passTimesOn.
void markStage(int stage);
// Start of part `part` (0..partCount - 1) inside the current stage; it ends
// at the next part or stage mark or at the end of the frame. Does nothing
// unless passTimesOn and passSyncOn.
void markStagePart(int part);
// End of the frame: collects the stage times (waiting for them) and prints the
// report every 30 frames. Does nothing unless passTimesOn.
void reportPassTimes();

// "passes ms: stab ... debris ...\n" with each stage's summed milliseconds
// divided by 30.
std::string formatPassTimesLine(const double (&sumsMs)[stageCount]);
// "stage parts ms: stabilise ... debris-draw ...\n", likewise.
std::string formatStagePartsLine(const double (&sumsMs)[partCount]);

// The measuring behind markStage and reportPassTimes, usable on its own (the
// process-wide one writes to stderr). Stage queries are made per GL context on
// first use in it, so instances in different contexts (or one moved to another
// context) never use, end or begin another context's query names. They are
// never deleted unless releaseQueries is asked; the sums and the frame count
// are shared by all contexts. With PassClock::finishedCpu no query is made:
// each mark finishes the current context's GL work and reads the log's clock
// (setPerfClockForTesting replaces it).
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

// ---- Performance log --------------------------------------------------------

constexpr double perfCheckInterval = 3.0; // seconds between looks at the switch
constexpr double perfStaleScanAhead = 10.0;
constexpr double perfLogInterval = 5.0;   // seconds per logged window
constexpr int perfNameFieldLength = 16;
constexpr int frameTimerSlots = 4;

// The figures gathered over one logging window.
struct PerfWindow {
    double startTime = 0.0;
    double nextLogTime = 0.0;
    int cpuFrames = 0;
    int gpuFrames = 0;
    double cpuSumMs = 0.0;
    double cpuMaxMs = 0.0;
    double gpuSumMs = 0.0;
    double gpuMaxMs = 0.0;
};

// One "perf.log" line, newline included, for a window ending at `now`
// (seconds on the same clock as window.startTime). The name is cut to 16
// characters and padded to 16; the GPU average is -1 when no GPU result
// arrived in the window.
std::string formatPerfLogLine(const std::string& timeText, const std::string& nameField, int width, int height,
                              float renderScale, const PerfWindow& window, double now);

// The registered plug-in's name field (at most 16 characters, the record
// need not terminate it); empty when no plug-in information is registered.
std::string pluginNameField();

// The folders searched for "perf_on", in order, each ending in `separator`:
// documents + "VeskFX", then "Documents" + "VeskFX" under each of the
// OneDrive, USERPROFILE and PUBLIC values. Absent or empty inputs give no
// entry; nothing is checked for existence.
std::vector<std::string> buildCandidateFolders(const std::string& documentsFolder,
                                               const std::optional<std::string>& oneDrive,
                                               const std::optional<std::string>& userProfile,
                                               const std::optional<std::string>& publicFolder, char separator);

// The process-wide candidate list, built from the platform's documents folder
// and the environment when first asked for while empty, and never rebuilt once
// it holds an entry.
const std::vector<std::string>& perfCandidateFolders();

// The per-instance frame timer and log writer. Not copyable: it owns query
// objects, which releaseQueries frees in GL teardown (never the destructor).
class PerfLog {
public:
    PerfLog() = default;
    PerfLog(const PerfLog&) = delete;
    PerfLog& operator=(const PerfLog&) = delete;

    // Looks at the switch (at most every 3 seconds) and, while the log is
    // active, starts the frame's measurement. GPU timing needs a current GL
    // context; without one only CPU times are taken.
    void beginFrameTiming();
    // Ends the frame's measurement and, once the five-second window is over,
    // appends its line to "perf.log" (dropped silently when the file cannot
    // be opened) and starts the next window.
    void endFrameTiming(int width, int height, float renderScale);
    // Deletes the frame-timer queries, if any; they are made again on the
    // next measured frame. The switch state and the window survive.
    void releaseQueries();

    bool active() const { return perfActive; }
    const std::string& logFolder() const { return perfLogFolder; }
    const PerfWindow& window() const { return currentWindow; }
    bool hasQueries() const { return queriesMade; }
    // Query object i (0..7; slot s uses 2s and 2s + 1), 0 when none exists.
    GLuint frameTimerQuery(int i) const;

private:
    void startWindow(double now);
    void collectGpuResults();

    bool perfActive = false;
    double nextPerfCheck = 0.0;
    std::string perfLogFolder;
    bool queriesMade = false;
    GLuint frameTimerQueries[2 * frameTimerSlots] = {};
    bool frameTimerPending[frameTimerSlots] = {};
    int frameTimerSlot = 0;
    double frameStartTime = 0.0;
    PerfWindow currentWindow;
};

// ---- Test hooks ---------------------------------------------------------------

// Replaces the monotonic clock (seconds) the log reads; null restores it.
using PerfClock = double (*)();
void setPerfClockForTesting(PerfClock clock);

// Replaces the documents folder the candidate list starts with (the platform
// answers once per process, so tests cannot steer it); nullopt gives the
// platform's back.
void setDocumentsFolderForTesting(std::optional<std::string> folder);

// Forgets the process-wide switch state and the candidate list, so the next
// look at the switch scans afresh.
void resetPerfSwitchForTesting();

} // namespace fx
