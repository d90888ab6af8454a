// Linux implementation of the platform layer: EGL or GLX for the current
// context, no debugger channel, XDG documents folder, UTF-8 byte paths.

#include "platform/Platform.h"

#include <GL/glew.h>
#include <EGL/egl.h>
#include <GL/glx.h>

#include <sys/stat.h>
#include <time.h>

#include <cstdlib>
#include <fstream>

namespace platform {

GLContextHandle currentGLContext()
{
    EGLContext egl = eglGetCurrentContext();
    if (egl != EGL_NO_CONTEXT)
        return egl;
    return glXGetCurrentContext();
}

namespace {

// The entry points every pass of the module needs; if the loader left any of
// them null the module cannot draw.
bool coreEntryPointsLoaded()
{
    return glCreateShader && glShaderSource && glCompileShader && glCreateProgram && glLinkProgram &&
           glUseProgram && glGetUniformLocation && glUniform1f && glUniform4f && glGenFramebuffers &&
           glBindFramebuffer && glFramebufferTexture2D && glCheckFramebufferStatus && glGenVertexArrays &&
           glBindVertexArray && glGenBuffers && glBufferData && glVertexAttribPointer && glActiveTexture &&
           glGenQueries && glQueryCounter && glGetQueryObjectui64v;
}

} // namespace

bool initGLLoader(std::string& diagnostic)
{
    // Core profiles hide the extension string GLEW looks at; without this flag
    // it would leave most core entry points null.
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    if (result == GLEW_OK)
        return true;

    // Debian's GLEW is built for GLX. Under an EGL context glewInit first loads
    // every GL entry point (through the glvnd dispatch, which serves EGL
    // contexts too) and only then fails to find a GLX display for the GLX
    // extensions, which the module never uses. Accept exactly that case, and
    // only when an EGL context is current and the entry points really are there.
#ifdef GLEW_ERROR_NO_GLX_DISPLAY
    if (result == GLEW_ERROR_NO_GLX_DISPLAY && eglGetCurrentContext() != EGL_NO_CONTEXT && coreEntryPointsLoaded()) {
        diagnostic = "GL loader: GLEW reported no GLX display under an EGL context; GL entry points are loaded";
        return true;
    }
#endif
    diagnostic = std::string("GL loader: glewInit failed: ") +
                 reinterpret_cast<const char*>(glewGetErrorString(result));
    return false;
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
