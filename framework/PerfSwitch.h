#pragma once
// The performance log's process-wide switch: on while "FX_PERF" is set or a
// "perf_on" marker exists in one of the candidate folders (PerfFolders.h).
// Looked at by every instance, scanned for the whole process at most every
// 3 seconds; instances on different threads take turns.

#include <string>

namespace fx {

constexpr double perfCheckInterval = 3.0; // seconds between looks at the switch
constexpr double perfStaleScanAhead = 10.0;

struct PerfSwitchState {
    bool wanted = false;
    std::string folder; // where "perf.log" goes, ending in a separator or empty
};

// The switch as of `now` (seconds on the tools' clock), scanning again when
// the last scan is over 3 seconds old or stale.
PerfSwitchState lookAtPerfSwitch(double now);

} // namespace fx
