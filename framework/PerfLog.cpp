/*
 * Implements the per-instance performance log. beginFrameTiming checks the shared switch at most
 * once per perfCheckInterval, starts a fresh window when the log turns on, records the CPU start
 * time and issues a start timestamp. endFrameTiming issues the matching end timestamp and adds the
 * frame's CPU time; once the window's interval has passed, it appends a formatted line to perf.log
 * and starts the next window. GPU times come from a ring of four start/end timestamp query pairs,
 * and a pair is read only once its result is available, so no frame waits on the GPU.
 */
#include "framework/PerfLog.h"

#include "framework/PerfClock.h"
#include "host/PluginInfo.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <iterator>

namespace fx {

namespace {

std::string localTimeText()
{
    const std::time_t now = std::time(nullptr);
    // Only the render thread formats times, so localtime's shared buffer is safe.
    const std::tm* local = std::localtime(&now);
    char text[32] = {};
    // strftime returns 0 when the text does not fit, so the fixed placeholder covers that case as
    // well as a failed localtime.
    if (!local || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local) == 0)
        return "0000-00-00 00:00:00";
    return text;
}

std::string formatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    // With a null buffer of size 0, vsnprintf returns the needed length; it uses a copy because a
    // va_list can be used only once.
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text;
    if (length > 0) {
        // The extra byte holds vsnprintf's terminator, which the second resize then drops.
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(&text[0], text.size(), format, args);
        text.resize(static_cast<size_t>(length));
    }
    va_end(args);
    return text;
}

// GPU timing needs a current context and the loader's query entry points;
// without them (a context-less caller) the log measures CPU time only.
bool gpuTimingAvailable()
{
    return platform::currentGLContext() != nullptr && glGenQueries && glDeleteQueries && glQueryCounter &&
           glGetQueryObjectiv && glGetQueryObjectui64v;
}

} // namespace

std::string formatPerfLogLine(const std::string& timeText, const std::string& nameField, int width, int height,
                              float renderScale, const PerfWindow& window, double now)
{
    // The 1 ms floor keeps the fps division finite when now equals the start; for example, 150
    // frames in 5.0 s gives 30.0 fps.
    const double seconds = std::max(now - window.startTime, 0.001);
    const double fps = window.cpuFrames / seconds;
    const double gpuAverage = window.gpuFrames > 0 ? window.gpuSumMs / window.gpuFrames : -1.0;
    // The floor of 1 avoids dividing by zero, so an empty window reports a CPU average of 0.
    const double cpuAverage = window.cpuSumMs / std::max(window.cpuFrames, 1);
    const std::string name = nameField.substr(0, perfNameFieldLength);
    return formatText("%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu %5.2f ms (max %5.2f)\n",
                      timeText.c_str(), name.c_str(), width, height, static_cast<double>(renderScale) * 100.0, fps,
                      gpuAverage, window.gpuMaxMs, cpuAverage, window.cpuMaxMs);
}

std::string pluginNameField()
{
    const PluginInfo* info = GetRegisteredPluginInfo();
    if (!info)
        return {};
    const char* name = info->GetPluginInfo()->PluginName;
    // The search stops at the first NUL or after 16 characters, so an unterminated name is never
    // read past the field.
    return std::string(name, std::find(name, name + perfNameFieldLength, '\0'));
}

GLuint PerfLog::frameTimerQuery(int i) const
{
    return i >= 0 && i < 2 * frameTimerSlots ? frameTimerQueries[i] : 0;
}

void PerfLog::startWindow(double now)
{
    currentWindow = PerfWindow{};
    currentWindow.startTime = now;
    currentWindow.nextLogTime = now + perfLogInterval;
}

void PerfLog::beginFrameTiming()
{
    const double now = perfNow();
    if (now >= nextPerfCheck) {
        nextPerfCheck = now + perfCheckInterval;
        const PerfSwitchState state = lookAtPerfSwitch(now);
        perfLogFolder = state.folder;
        // Turning off leaves the window as it is; the next activation starts a new one through
        // startWindow.
        if (!state.wanted) {
            perfActive = false;
            return;
        }
        if (!perfActive) {
            startWindow(now);
            perfActive = true;
        }
    } else if (!perfActive) {
        return;
    }

    frameStartTime = now;
    if (!gpuTimingAvailable())
        return;
    if (!queriesMade) {
        // Slot s uses query 2s for its start stamp and query 2s + 1 for its end stamp.
        glGenQueries(2 * frameTimerSlots, frameTimerQueries);
        std::fill(std::begin(frameTimerPending), std::end(frameTimerPending), false);
        frameTimerSlot = 0;
        queriesMade = true;
    }
    collectGpuResults();
    // A slot still pending from an earlier frame gets no new start stamp; endFrameTiming also
    // leaves it pending and does not advance, so that frame gets CPU time only.
    if (!frameTimerPending[frameTimerSlot])
        glQueryCounter(frameTimerQueries[2 * frameTimerSlot], GL_TIMESTAMP);
}

void PerfLog::collectGpuResults()
{
    for (int slot = 0; slot < frameTimerSlots; ++slot) {
        if (!frameTimerPending[slot])
            continue;
        GLint available = 0;
        // Only the end query's availability is checked; once it is ready, both results are read.
        glGetQueryObjectiv(frameTimerQueries[2 * slot + 1], GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available)
            continue;
        GLuint64 start = 0;
        GLuint64 end = 0;
        glGetQueryObjectui64v(frameTimerQueries[2 * slot], GL_QUERY_RESULT, &start);
        glGetQueryObjectui64v(frameTimerQueries[2 * slot + 1], GL_QUERY_RESULT, &end);
        frameTimerPending[slot] = false;
        // A result whose end is not after its start is dropped, but its slot is still freed.
        if (start >= end)
            continue;
        // Nanoseconds become milliseconds: stamps 2,000,000 ns apart add 2.0 ms.
        const double ms = static_cast<double>(end - start) / 1e6;
        currentWindow.gpuFrames += 1;
        currentWindow.gpuSumMs += ms;
        currentWindow.gpuMaxMs = std::max(currentWindow.gpuMaxMs, ms);
    }
}

void PerfLog::endFrameTiming(int width, int height, float renderScale)
{
    if (!perfActive)
        return;
    const double now = perfNow();
    if (queriesMade && !frameTimerPending[frameTimerSlot]) {
        glQueryCounter(frameTimerQueries[2 * frameTimerSlot + 1], GL_TIMESTAMP);
        frameTimerPending[frameTimerSlot] = true;
        // Example: after slot 3 the ring returns to slot 0.
        frameTimerSlot = (frameTimerSlot + 1) % frameTimerSlots;
    }

    const double cpuMs = (now - frameStartTime) * 1000.0;
    currentWindow.cpuFrames += 1;
    currentWindow.cpuSumMs += cpuMs;
    currentWindow.cpuMaxMs = std::max(currentWindow.cpuMaxMs, cpuMs);
    // nextLogTime is perfLogInterval after the window's start, so the line is written on the first
    // frame that ends at or after that time.
    if (now < currentWindow.nextLogTime)
        return;

    const std::string line =
        formatPerfLogLine(localTimeText(), pluginNameField(), width, height, renderScale, currentWindow, now);
    // The file is opened and closed for each line; a failed open drops the line, but the window
    // still restarts.
    if (std::FILE* file = platform::openForAppend(perfLogFolder + "perf.log")) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fclose(file);
    }
    startWindow(now);
}

void PerfLog::releaseQueries()
{
    if (queriesMade)
        glDeleteQueries(2 * frameTimerSlots, frameTimerQueries);
    // Zeroing the names makes frameTimerQuery return 0, and clearing queriesMade makes the next
    // measured frame generate new queries.
    std::fill(std::begin(frameTimerQueries), std::end(frameTimerQueries), 0u);
    std::fill(std::begin(frameTimerPending), std::end(frameTimerPending), false);
    queriesMade = false;
}

} // namespace fx
