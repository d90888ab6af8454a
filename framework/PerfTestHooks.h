#pragma once
// What tests replace in the measuring tools: the clock, the documents folder
// and the process-wide switch state. Hosts never reach these.

#include <optional>
#include <string>

namespace fx {

// Replaces the monotonic clock (seconds) the tools read; null restores it.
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
