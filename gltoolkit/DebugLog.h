#pragma once

namespace ffglex {

// The module's diagnostic output: one line to the debugger channel (where the
// platform has one) and to the standard output, flushed at once.
void DebugLog(const char* text);

} // namespace ffglex
