// Linux implementation of the platform layer: EGL or GLX for the current
// context, no debugger channel, XDG documents folder, UTF-8 byte paths.

#include "platform/Platform.h"

#include "platform/GLLoader.h"
#include <EGL/egl.h>
#include <GL/glx.h>

#include <sys/stat.h>
#include <time.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace platform {

GLContextHandle currentGLContext()
{
    EGLContext egl = eglGetCurrentContext();
    if (egl != EGL_NO_CONTEXT)
        return egl;
    return glXGetCurrentContext();
}

namespace {

// Entry points come from the API of whichever context is current: a host may
// run the module under EGL (our headless tools, some Wayland hosts) or GLX.
GLADapiproc eglEntryPoint(const char* name) { return reinterpret_cast<GLADapiproc>(eglGetProcAddress(name)); }

GLADapiproc glxEntryPoint(const char* name)
{
    return reinterpret_cast<GLADapiproc>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

} // namespace

bool initGLLoader(std::string& diagnostic)
{
    GLADloadfunc load = nullptr;
    if (eglGetCurrentContext() != EGL_NO_CONTEXT)
        load = eglEntryPoint;
    else if (glXGetCurrentContext())
        load = glxEntryPoint;
    if (!load) {
        diagnostic = "GL loader: no EGL or GLX context is current";
        return false;
    }
    return loadGL(load, diagnostic);
}

void debuggerOutput(const char*)
{
    // Linux has no debugger output channel; DebugLog's standard-output line is all.
}

const std::string& documentsFolder()
{
    static const std::string folder = [] {
        if (const char* xdg = std::getenv("XDG_DOCUMENTS_DIR"); xdg && *xdg)
            return std::string(xdg);
        const char* home = std::getenv("HOME");
        if (!home || !*home)
            return std::string();
        // xdg-user-dirs keeps the localised name in user-dirs.dirs.
        std::ifstream dirs(std::string(home) + "/.config/user-dirs.dirs");
        std::string line;
        const std::string key = "XDG_DOCUMENTS_DIR=\"";
        while (std::getline(dirs, line)) {
            if (line.compare(0, key.size(), key) != 0 || line.back() != '"')
                continue;
            std::string value = line.substr(key.size(), line.size() - key.size() - 1);
            if (value.compare(0, 5, "$HOME") == 0)
                value = std::string(home) + value.substr(5);
            if (!value.empty() && value[0] == '/')
                return value;
        }
        return std::string(home) + "/Documents";
    }();
    return folder;
}

char pathSeparator() { return '/'; }

NativePath toNativePath(const std::string& text) { return text; }

bool pathExists(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

std::FILE* openForAppend(const std::string& path) { return std::fopen(path.c_str(), "ab"); }

std::optional<std::string> environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

double monotonicSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec)) / 1e9;
}

} // namespace platform
