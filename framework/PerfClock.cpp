/*
 * perfNow reads the platform's monotonic seconds unless a test has installed a replacement clock.
 */
#include "framework/PerfClock.h"

#include "framework/PerfTestHooks.h"
#include "platform/Platform.h"

namespace fx {

namespace {
PerfClock replacement = nullptr;
} // namespace

double perfNow() { return replacement ? replacement() : platform::monotonicSeconds(); }

void setPerfClockForTesting(PerfClock clock) { replacement = clock; }

} // namespace fx
