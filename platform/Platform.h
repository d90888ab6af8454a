#pragma once
// The few operating-system services the module needs, behind one small
// interface. Windows is the primary target; Linux stands in for development
// and tests. Nothing outside platform/ calls a platform API directly.

#include <cstdio>
#include <optional>
#include <string>

namespace platform {

// Identity of the GL rendering context current on this thread (WGL on
// Windows; EGL, else GLX, on Linux). Null when no context is current. Only
// compared for equality: it keys the program cache and the target pool.
using GLContextHandle = const void*;
GLContextHandle currentGLContext();

// Initialises the GL entry-point loader for the current context. Returns false
// when the entry points could not be loaded; `diagnostic` then says why (and on
// success may carry a note about a tolerated loader quirk).
bool initGLLoader(std::string& diagnostic);

// Writes one text to the debugger channel, if the platform has one.
void debuggerOutput(const char* text);

// The user's documents folder as UTF-8, without a trailing separator; empty
// when the platform cannot tell. Asked once per process.
const std::string& documentsFolder();

// The separator between folder names in a path.
char pathSeparator();

// A path in the form the platform's file functions take: UTF-16 on Windows
// (from UTF-8, or from the ANSI code page when the text is not valid UTF-8),
// the UTF-8 bytes unchanged elsewhere.
#if defined(_WIN32)
using NativePath = std::wstring;
#else
using NativePath = std::string;
#endif
NativePath toNativePath(const std::string& text);

// Whether a file or folder exists at the path (a status query succeeds).
bool pathExists(const std::string& path);

// Opens a file for appending bytes without newline translation; null on failure.
std::FILE* openForAppend(const std::string& path);

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> environmentValue(const char* name);

// Seconds on a monotonic clock.
double monotonicSeconds();

} // namespace platform
