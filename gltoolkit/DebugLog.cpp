/*
 * Writes one line to the debugger channel and to standard output, flushing at once; a null text
 * writes nothing.
 */
#include "gltoolkit/DebugLog.h"

#include "platform/Platform.h"

#include <cstdio>

namespace ffglex {

void DebugLog(const char* text)
{
    if (!text)
        return;
    platform::debuggerOutput(text);
    platform::debuggerOutput("\n");
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace ffglex
