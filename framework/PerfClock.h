#pragma once
// The monotonic clock (seconds) both measuring tools read; tests replace it
// (PerfTestHooks.h).

namespace fx {

double perfNow();

} // namespace fx
