/*
 * Implements the process-wide pass-time report behind markStage, markStagePart and
 * reportPassTimes, and the PassTimeReport class they drive. The free functions check the load-time
 * switches, take one mutex, and forward to a single static report whose clock is chosen once from
 * passSyncOn. In query mode each GL context gets one time-elapsed query per stage; a query is
 * begun at each stage mark and read, waiting, at endFrame. In synchronous mode each mark finishes
 * the GL work and charges the elapsed CPU time to the open stage and part. Sums build up across
 * frames and contexts, and are printed and zeroed every passTimesReportFrames frames.
 */
#include "framework/PassTimes.h"

#include "framework/PerfClock.h"

#include <algorithm>
#include <iterator>
#include <mutex>

namespace fx {

const bool passTimesOn = platform::environmentValue("FX_PASS_TIMES").has_value();
const bool passSyncOn = platform::environmentValue("FX_PASS_SYNC").has_value();

namespace {

// "<title> name 1.234 name 0.500 ...\n": each sum averaged over the report's frames.
template <int Count>
std::string formatAverages(const char* title, const char* const (&names)[Count], const double (&sumsMs)[Count])
{
    std::string line = title;
    for (int k = 0; k < Count; ++k) {
        char figure[64];
        // Example: a stage whose times sum to 15 ms over 30 frames prints as 0.500.
        std::snprintf(figure, sizeof figure, " %s %.3f", names[k], sumsMs[k] / passTimesReportFrames);
        line += figure;
    }
    return line + "\n";
}

bool stageQueriesAvailable()
{
    // Every query entry point is checked as a pointer, so a context that lacks one turns query
    // timing off instead of calling through a null pointer.
    return platform::currentGLContext() != nullptr && glGenQueries && glDeleteQueries && glBeginQuery &&
           glEndQuery && glGetQueryObjectui64v;
}

void endOpenStage(int& openStage)
{
    // Only one GL_TIME_ELAPSED query can be active at a time, so the open stage's query is ended
    // before the next one begins.
    if (openStage >= 0)
        glEndQuery(GL_TIME_ELAPSED);
    openStage = -1;
}

PassTimeReport& processPassTimes()
{
    // The clock is fixed on the first call and stays the same for the life of the process.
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
    return formatAverages("passes ms:", pipelineStageNames, sumsMs);
}

std::string formatStagePartsLine(const double (&sumsMs)[partCount])
{
    return formatAverages("stage parts ms:", stagePartNames, sumsMs);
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
    // The open part is closed first, so a part never outlives its stage.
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
    // endFrame passes false here, so a context that never marked a stage does not get queries made
    // just to end a frame.
    if (!make)
        return nullptr;
    ContextQueries entry;
    entry.context = context;
    // Each stage has its own query name, so every stage's result can wait until endFrame reads it.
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
        // After a reset this close does nothing; otherwise it charges the previous stage up to
        // this mark.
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
    // used records which queries were begun this frame, so endFrame waits only on the stages that
    // ran.
    entry->used[stage] = true;
    entry->openStage = stage;
}

void PassTimeReport::markPart(int part)
{
    // A part outside an open stage is dropped, since no stage would bound it.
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
            // GL_QUERY_RESULT blocks until the GPU has the result, and this is where the report
            // waits each frame.
            glGetQueryObjectui64v(entry->queries[k], GL_QUERY_RESULT, &nanoseconds);
            sumsMs[k] += static_cast<double>(nanoseconds) / 1e6;
            entry->used[k] = false;
        }
    }
    // One count covers all contexts; the 30th, 60th and every later multiple-of-30 call prints.
    ++frameCount;
    if (frameCount % passTimesReportFrames != 0)
        return;
    std::string lines = formatPassTimesLine(sumsMs);
    if (clock == PassClock::finishedCpu)
        lines += formatStagePartsLine(partSumsMs);
    std::fputs(lines.c_str(), output);
    std::fflush(output);
    // Zeroing after each print makes the next line average only its own 30 frames.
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
    // The open query is ended before the names are deleted, and the context's entry is dropped, so
    // a later mark in this context makes fresh queries.
    glDeleteQueries(stageCount, entry->queries);
    contexts.erase(entry);
}

} // namespace fx
