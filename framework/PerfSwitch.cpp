#include "framework/PerfSwitch.h"

#include "framework/PerfFolders.h"
#include "framework/PerfTestHooks.h"
#include "platform/Platform.h"

#include <mutex>

namespace fx {

namespace {

struct SharedSwitch {
    PerfSwitchState state;
    double nextScan = 0.0;
};

SharedSwitch& sharedSwitch()
{
    static SharedSwitch shared;
    return shared;
}

// Instances on different threads scan and read the shared switch one at a time.
std::mutex& switchMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The environment, then each candidate folder for the marker. The variable
// alone logs to the first candidate (or, with none, to the current directory).
void scan(SharedSwitch& shared, double now)
{
    shared.nextScan = now + perfCheckInterval;
    PerfSwitchState& state = shared.state;
    state.wanted = platform::environmentValue("FX_PERF").has_value();
    state.folder.clear();
    const std::vector<std::string>& candidates = perfCandidateFolders();
    for (const std::string& folder : candidates) {
        if (platform::pathExists(folder + "perf_on")) {
            state.wanted = true;
            state.folder = folder;
            break;
        }
    }
    if (state.wanted && state.folder.empty() && !candidates.empty())
        state.folder = candidates.front();
}

} // namespace

PerfSwitchState lookAtPerfSwitch(double now)
{
    std::lock_guard<std::mutex> lock(switchMutex());
    SharedSwitch& shared = sharedSwitch();
    // A scan time far ahead can only be stale (a clock that jumped), so it
    // must not keep the switch frozen.
    if (now >= shared.nextScan || shared.nextScan > now + perfStaleScanAhead)
        scan(shared, now);
    return shared.state;
}

void resetPerfSwitchForTesting()
{
    std::lock_guard<std::mutex> lock(switchMutex());
    sharedSwitch() = SharedSwitch{};
    forgetPerfCandidateFolders();
}

} // namespace fx
