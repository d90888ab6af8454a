#include "framework/PerfLog.h"

#include "host/PluginInfo.h"

#include <algorithm>
#include <cstdarg>
#include <ctime>
#include <mutex>

namespace fx {

const bool passTimesOn = platform::environmentValue("FX_PASS_TIMES").has_value();
const bool passSyncOn = platform::environmentValue("FX_PASS_SYNC").has_value();

namespace {

// The process-wide switch, shared by every instance.
struct PerfSwitch {
    bool perfWanted = false;
    std::string perfFolder;
    double nextPerfScan = 0.0;
};

PerfSwitch& perfSwitch()
{
    static PerfSwitch state;
    return state;
}

// Instances on different threads scan and read the shared switch one at a time.
std::mutex& perfSwitchMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string>& candidateFolderList()
{
    static std::vector<std::string> folders;
    return folders;
}

std::optional<std::string>& documentsFolderOverride()
{
    static std::optional<std::string> folder;
    return folder;
}

PerfClock perfClock = nullptr;

double perfNow() { return perfClock ? perfClock() : platform::monotonicSeconds(); }

// At most every 3 seconds for the whole process: the environment, then each
// candidate folder for the marker. The variable alone logs to the first
// candidate (or, with none, to the current directory).
void scanPerfSwitch(PerfSwitch& state, double now)
{
    state.nextPerfScan = now + perfCheckInterval;
    state.perfWanted = platform::environmentValue("FX_PERF").has_value();
    state.perfFolder.clear();
    const std::vector<std::string>& candidates = perfCandidateFolders();
    for (const std::string& folder : candidates) {
        if (platform::pathExists(folder + "perf_on")) {
            state.perfWanted = true;
            state.perfFolder = folder;
            break;
        }
    }
    if (state.perfWanted && state.perfFolder.empty() && !candidates.empty())
        state.perfFolder = candidates.front();
}

std::string localTimeText()
{
    const std::time_t now = std::time(nullptr);
    // Only the render thread formats times, so localtime's shared buffer is safe.
    const std::tm* local = std::localtime(&now);
    char text[32] = {};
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
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text;
    if (length > 0) {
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

bool stageQueriesAvailable()
{
    return platform::currentGLContext() != nullptr && glGenQueries && glDeleteQueries && glBeginQuery &&
           glEndQuery && glGetQueryObjectui64v;
}

void endOpenStage(int& openStage)
{
    if (openStage >= 0)
        glEndQuery(GL_TIME_ELAPSED);
    openStage = -1;
}

PassTimeReport& processPassTimes()
{
    static PassTimeReport report(stderr, passSyncOn ? PassClock::finishedCpu : PassClock::gpuQueries);
    return report;
}

// The clock of the synchronous mode: every GL command issued so far is done.
double finishedNow()
{
    if (platform::currentGLContext() != nullptr)
        glFinish();
    return perfNow();
}

// Instances in different contexts may render on different threads at once;
// the shared report takes one call at a time.
std::mutex& passTimesMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

// ---- Pass-time report -------------------------------------------------------

void markStage(int stage)
{
    if (!passTimesOn)
        return;
    std::lock_guard<std::mutex> lock(passTimesMutex());
    processPassTimes().markStage(stage);
}

void markStagePart(int part)
{
    if (!passTimesOn || !passSyncOn)
        return;
    std::lock_guard<std::mutex> lock(passTimesMutex());
    processPassTimes().markPart(part);
}

void reportPassTimes()
{
    if (!passTimesOn)
        return;
    std::lock_guard<std::mutex> lock(passTimesMutex());
    processPassTimes().endFrame();
}

std::string formatPassTimesLine(const double (&sumsMs)[stageCount])
{
    double ms[stageCount];
    for (int k = 0; k < stageCount; ++k)
        ms[k] = sumsMs[k] / passTimesReportFrames;
    return formatText("passes ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f blit %.3f debris %.3f\n",
                      ms[stageStab], ms[stageFields], ms[stageHist], ms[stagePre], ms[stageState], ms[stageMain],
                      ms[stageBlit], ms[stageDebris]);
}

std::string formatStagePartsLine(const double (&sumsMs)[partCount])
{
    double ms[partCount];
    for (int k = 0; k < partCount; ++k)
        ms[k] = sumsMs[k] / passTimesReportFrames;
    return formatText("stage parts ms: stabilise %.3f reveal %.3f mask %.3f blur %.3f smooth %.3f motion %.3f "
                      "physics %.3f inertia %.3f debris-sim %.3f debris-atlas %.3f debris-tiles %.3f debris-draw %.3f\n",
                      ms[partStabilise], ms[partReveal], ms[partMask], ms[partBlur], ms[partSmooth], ms[partMotion],
                      ms[partPhysics], ms[partInertia], ms[partDebrisSim], ms[partDebrisAtlas], ms[partDebrisTiles],
                      ms[partDebrisDraw]);
}

PassTimeReport::PassTimeReport(std::FILE* outputStream, PassClock passClock) : output(outputStream), clock(passClock)
{
}

void PassTimeReport::closeSyncPart(double now)
{
    if (sync.openPart >= 0)
        partSumsMs[sync.openPart] += (now - sync.partStart) * 1000.0;
    sync.openPart = -1;
}

void PassTimeReport::closeSyncStage(double now)
{
    closeSyncPart(now);
    if (sync.openStage >= 0)
        sumsMs[sync.openStage] += (now - sync.stageStart) * 1000.0;
    sync.openStage = -1;
}

PassTimeReport::ContextQueries* PassTimeReport::queriesOfCurrentContext(bool make)
{
    if (!stageQueriesAvailable())
        return nullptr;
    const platform::GLContextHandle context = platform::currentGLContext();
    for (ContextQueries& entry : contexts) {
        if (entry.context == context)
            return &entry;
    }
    if (!make)
        return nullptr;
    ContextQueries entry;
    entry.context = context;
    glGenQueries(stageCount, entry.queries);
    contexts.push_back(entry);
    return &contexts.back();
}

void PassTimeReport::markStage(int stage)
{
    if (stage < 0 || stage >= stageCount)
        return;
    if (clock == PassClock::finishedCpu) {
        const double now = finishedNow();
        // Stages come in increasing order within a frame, so a mark at or
        // before the open stage starts a new frame after one that was cut
        // short: its open stage is dropped rather than charged with the time
        // between the frames.
        if (sync.openStage >= stage)
            sync = SyncMarks{};
        closeSyncStage(now);
        sync.openStage = stage;
        sync.stageStart = now;
        return;
    }
    ContextQueries* entry = queriesOfCurrentContext(true);
    if (!entry)
        return;
    endOpenStage(entry->openStage);
    glBeginQuery(GL_TIME_ELAPSED, entry->queries[stage]);
    entry->used[stage] = true;
    entry->openStage = stage;
}

void PassTimeReport::markPart(int part)
{
    if (clock != PassClock::finishedCpu || part < 0 || part >= partCount || sync.openStage < 0)
        return;
    const double now = finishedNow();
    closeSyncPart(now);
    sync.openPart = part;
    sync.partStart = now;
}

void PassTimeReport::endFrame()
{
    if (clock == PassClock::finishedCpu) {
        closeSyncStage(finishedNow());
    } else if (ContextQueries* entry = queriesOfCurrentContext(false)) {
        endOpenStage(entry->openStage);
        for (int k = 0; k < stageCount; ++k) {
            if (!entry->used[k])
                continue;
            GLuint64 nanoseconds = 0;
            glGetQueryObjectui64v(entry->queries[k], GL_QUERY_RESULT, &nanoseconds);
            sumsMs[k] += static_cast<double>(nanoseconds) / 1e6;
            entry->used[k] = false;
        }
    }
    ++frameCount;
    if (frameCount % passTimesReportFrames != 0)
        return;
    std::string lines = formatPassTimesLine(sumsMs);
    if (clock == PassClock::finishedCpu)
        lines += formatStagePartsLine(partSumsMs);
    std::fputs(lines.c_str(), output);
    std::fflush(output);
    std::fill(std::begin(sumsMs), std::end(sumsMs), 0.0);
    std::fill(std::begin(partSumsMs), std::end(partSumsMs), 0.0);
}

void PassTimeReport::releaseQueries()
{
    if (!stageQueriesAvailable())
        return;
    const platform::GLContextHandle context = platform::currentGLContext();
    const auto entry = std::find_if(contexts.begin(), contexts.end(),
                                    [context](const ContextQueries& e) { return e.context == context; });
    if (entry == contexts.end())
        return;
    endOpenStage(entry->openStage);
    glDeleteQueries(stageCount, entry->queries);
    contexts.erase(entry);
}

// ---- Performance log --------------------------------------------------------

std::string formatPerfLogLine(const std::string& timeText, const std::string& nameField, int width, int height,
                              float renderScale, const PerfWindow& window, double now)
{
    const double seconds = std::max(now - window.startTime, 0.001);
    const double fps = window.cpuFrames / seconds;
    const double gpuAverage = window.gpuFrames > 0 ? window.gpuSumMs / window.gpuFrames : -1.0;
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
    return std::string(name, std::find(name, name + perfNameFieldLength, '\0'));
}

std::vector<std::string> buildCandidateFolders(const std::string& documentsFolder,
                                               const std::optional<std::string>& oneDrive,
                                               const std::optional<std::string>& userProfile,
                                               const std::optional<std::string>& publicFolder, char separator)
{
    const std::string sep(1, separator);
    std::vector<std::string> folders;
    if (!documentsFolder.empty())
        folders.push_back(documentsFolder + sep + "VeskFX" + sep);
    // An empty value would put the folder at the root of the drive.
    for (const std::optional<std::string>* base : {&oneDrive, &userProfile, &publicFolder}) {
        if (*base && !(*base)->empty())
            folders.push_back(**base + sep + "Documents" + sep + "VeskFX" + sep);
    }
    return folders;
}

const std::vector<std::string>& perfCandidateFolders()
{
    std::vector<std::string>& folders = candidateFolderList();
    if (folders.empty()) {
        const std::string documents =
            documentsFolderOverride() ? *documentsFolderOverride() : platform::documentsFolder();
        folders = buildCandidateFolders(documents, platform::environmentValue("OneDrive"),
                                        platform::environmentValue("USERPROFILE"),
                                        platform::environmentValue("PUBLIC"), platform::pathSeparator());
    }
    return folders;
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
        bool wanted = false;
        {
            std::lock_guard<std::mutex> lock(perfSwitchMutex());
            PerfSwitch& state = perfSwitch();
            // A scan time far ahead can only be stale (a clock that jumped), so
            // it must not keep the switch frozen.
            if (now >= state.nextPerfScan || state.nextPerfScan > now + perfStaleScanAhead)
                scanPerfSwitch(state, now);
            perfLogFolder = state.perfFolder;
            wanted = state.perfWanted;
        }
        if (!wanted) {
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
        glGenQueries(2 * frameTimerSlots, frameTimerQueries);
        std::fill(std::begin(frameTimerPending), std::end(frameTimerPending), false);
        frameTimerSlot = 0;
        queriesMade = true;
    }
    collectGpuResults();
    if (!frameTimerPending[frameTimerSlot])
        glQueryCounter(frameTimerQueries[2 * frameTimerSlot], GL_TIMESTAMP);
}

void PerfLog::collectGpuResults()
{
    for (int slot = 0; slot < frameTimerSlots; ++slot) {
        if (!frameTimerPending[slot])
            continue;
        GLint available = 0;
        glGetQueryObjectiv(frameTimerQueries[2 * slot + 1], GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available)
            continue;
        GLuint64 start = 0;
        GLuint64 end = 0;
        glGetQueryObjectui64v(frameTimerQueries[2 * slot], GL_QUERY_RESULT, &start);
        glGetQueryObjectui64v(frameTimerQueries[2 * slot + 1], GL_QUERY_RESULT, &end);
        frameTimerPending[slot] = false;
        if (start >= end)
            continue;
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
        frameTimerSlot = (frameTimerSlot + 1) % frameTimerSlots;
    }

    const double cpuMs = (now - frameStartTime) * 1000.0;
    currentWindow.cpuFrames += 1;
    currentWindow.cpuSumMs += cpuMs;
    currentWindow.cpuMaxMs = std::max(currentWindow.cpuMaxMs, cpuMs);
    if (now < currentWindow.nextLogTime)
        return;

    const std::string line =
        formatPerfLogLine(localTimeText(), pluginNameField(), width, height, renderScale, currentWindow, now);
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
    std::fill(std::begin(frameTimerQueries), std::end(frameTimerQueries), 0u);
    std::fill(std::begin(frameTimerPending), std::end(frameTimerPending), false);
    queriesMade = false;
}

// ---- Test hooks ---------------------------------------------------------------

void setPerfClockForTesting(PerfClock clock) { perfClock = clock; }

void setDocumentsFolderForTesting(std::optional<std::string> folder) { documentsFolderOverride() = std::move(folder); }

void resetPerfSwitchForTesting()
{
    std::lock_guard<std::mutex> lock(perfSwitchMutex());
    perfSwitch() = PerfSwitch{};
    candidateFolderList().clear();
}

} // namespace fx
