/*
 * Creates and manages headless OpenGL 4.1 core contexts through EGL on a surfaceless display.
 * start checks the needed extensions, opens and initializes the display, picks a pbuffer-capable
 * OpenGL config and creates, binds and loads the first context. Every context created is recorded
 * in `contexts`; makeCurrent and destroyContext act only on recorded ones, and shutdown destroys
 * them all before terminating the display. useCurrentContext is the shared last step that also
 * lets a windowed host load the same GL entry points for a context it made itself.
 */
#include "programs/kit/HeadlessGL.h"

#include "platform/Platform.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cstring>

namespace hostkit {

namespace {

// Matches only whole space-separated entries, so looking for "EGL_KHR_surfaceless_context" does
// not accept "EGL_KHR_surfaceless_context_x". A null list counts as "not present".
bool hasExtension(const char* list, const char* name)
{
    if (!list)
        return false;
    const size_t length = std::strlen(name);
    // After a rejected partial match the search resumes past that occurrence, so the loop ends
    // once strstr finds nothing more.
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
        const bool startsWord = p == list || p[-1] == ' ';
        const bool endsWord = p[length] == ' ' || p[length] == '\0';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

// Reads eglGetError at the moment it is called, so it has to run right after the failing EGL call,
// before any other EGL call replaces the error.
std::string eglErrorText(const char* step)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    return std::string("HeadlessGL: ") + step + " failed (EGL error " + code + ")";
}

} // namespace

bool useCurrentContext(std::string& error)
{
    // Fails before touching the loader when nothing is current, because GL entry points are loaded
    // for the current context.
    if (!platform::currentGLContext()) {
        error = "no GL context is current";
        return false;
    }
    // The host side draws and reads back through the same loader.
    std::string diagnostic;
    if (!platform::initGLLoader(diagnostic)) {
        error = diagnostic;
        return false;
    }
    return true;
}

HeadlessGL::~HeadlessGL() { shutdown(); }

bool HeadlessGL::start(std::string& error)
{
    // Already started: nothing is redone and the existing contexts stay as they are.
    if (display)
        return true;
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        error = "HeadlessGL: EGL_MESA_platform_surfaceless is not available";
        return false;
    }
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        error = "HeadlessGL: eglGetPlatformDisplayEXT is not available";
        return false;
    }
    // Asks for Mesa's surfaceless platform so no window system is needed; the client extension
    // checked above is what makes this platform value valid.
    EGLDisplay eglDisplay = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (eglDisplay == EGL_NO_DISPLAY || !eglInitialize(eglDisplay, &major, &minor)) {
        error = eglErrorText("eglInitialize");
        return false;
    }
    // Stored before the remaining checks so that each later failure can call shutdown, which
    // terminates the display only when it is set.
    display = eglDisplay;
    // Without surfaceless contexts, binding a context with EGL_NO_SURFACE, as makeCurrent does,
    // would fail.
    if (!hasExtension(eglQueryString(eglDisplay, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
        error = "HeadlessGL: EGL_KHR_surfaceless_context is not available";
        shutdown();
        return false;
    }
    // eglChooseConfig asks for window surfaces unless told otherwise, and the
    // surfaceless platform has none; pbuffer-capable configs are what it offers.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_NONE};
    EGLConfig eglConfig = nullptr;
    EGLint configCount = 0;
    // The API is bound first because it selects which client API the contexts created below are
    // for.
    if (!eglBindAPI(EGL_OPENGL_API) || !eglChooseConfig(eglDisplay, configAttributes, &eglConfig, 1, &configCount) ||
        configCount < 1) {
        error = eglErrorText("choosing an OpenGL config");
        shutdown();
        return false;
    }
    config = eglConfig;
    // Pushed into `contexts` first, so it becomes what primary returns.
    Context first = createContext(error);
    if (!first) {
        shutdown();
        return false;
    }
    if (!makeCurrent(first)) {
        error = eglErrorText("eglMakeCurrent");
        shutdown();
        return false;
    }
    if (!useCurrentContext(error)) {
        error = "HeadlessGL: " + error;
        shutdown();
        return false;
    }
    return true;
}

void HeadlessGL::shutdown()
{
    if (!display)
        return;
    // Nothing is left current before the contexts are destroyed, so each one is released right
    // away.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    for (Context context : contexts)
        eglDestroyContext(display, context);
    contexts.clear();
    eglTerminate(display);
    // Cleared so that started reports false and a later start runs the full setup again.
    display = nullptr;
    config = nullptr;
}

HeadlessGL::Context HeadlessGL::createContext(std::string& error, bool debug)
{
    if (!display) {
        error = "HeadlessGL: not started";
        return nullptr;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 4,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 1,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_CONTEXT_OPENGL_DEBUG,
                                 debug ? EGL_TRUE : EGL_FALSE,
                                 EGL_NONE};
    // EGL_NO_CONTEXT as the share context means this context shares no objects with the others.
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        error = eglErrorText("creating an OpenGL 4.1 core context");
        return nullptr;
    }
    contexts.push_back(context);
    return context;
}

bool HeadlessGL::makeCurrent(Context context)
{
    // Only contexts created by this object are accepted; any other handle returns false without
    // calling EGL.
    if (!display || std::find(contexts.begin(), contexts.end(), context) == contexts.end())
        return false;
    return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
}

void HeadlessGL::releaseCurrent()
{
    if (display)
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void HeadlessGL::destroyContext(Context context)
{
    auto it = std::find(contexts.begin(), contexts.end(), context);
    if (!display || it == contexts.end())
        return;
    // A current context is released first so that it is freed at once and this thread is left with
    // nothing current.
    if (eglGetCurrentContext() == context)
        releaseCurrent();
    eglDestroyContext(display, context);
    contexts.erase(it);
}

HeadlessGL::Context HeadlessGL::current() const
{
    // Reports whatever is current on this thread, including a context this object did not create.
    EGLContext context = eglGetCurrentContext();
    return context == EGL_NO_CONTEXT ? nullptr : context;
}

} // namespace hostkit
