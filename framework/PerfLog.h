#pragma once
// The performance log, one of the two measuring tools of the frame pipeline
// (the other is PassTimes.h), off by default and invisible to the host.
//
// Each instance owns a PerfLog. While its switch is on (PerfSwitch.h) it
// measures the CPU time of every OnRender and the GPU time of its commands
// (timestamp queries, never waiting for the GPU) and every five seconds
// appends one line to "perf.log" in the switch's folder. The pipeline calls,
// in OnRender:
//
//     perfLog.beginFrameTiming();        // right after the output viewport is read
//     ...                                // the stages
//     perfLog.endFrameTiming(w, h, renderScale);   // last
//
// and perfLog.releaseQueries() in OnGLStop, with the context still current.

#include "framework/PerfSwitch.h"
#include "gltoolkit/GL.h"

#include <string>

namespace fx {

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

} // namespace fx
