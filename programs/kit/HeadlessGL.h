#pragma once
// Headless OpenGL 4.1 core-profile contexts through EGL on Mesa's surfaceless
// platform: what a host's render thread has current, without a window. Tests
// and tools use one context, and a second independent one when they check
// that per-context caches really are per context. The rest of the kit only
// needs some context current, so a windowed host brings its own instead.

#include <string>
#include <vector>

namespace hostkit {

// For a host that makes its own context (a window's): checks that a context
// is current and loads the host side's GL entry points for it, as `start`
// does for the headless one. False with a reason on failure.
bool useCurrentContext(std::string& error);

class HeadlessGL {
public:
    // Opaque identity of one context (an EGLContext).
    using Context = void*;

    HeadlessGL() = default;
    ~HeadlessGL();
    HeadlessGL(const HeadlessGL&) = delete;
    HeadlessGL& operator=(const HeadlessGL&) = delete;

    // Opens the display, creates the first context, makes it current and
    // loads the host side's GL entry points. False with a reason on failure.
    bool start(std::string& error);

    // Destroys every context and closes the display; safe to call twice.
    void shutdown();

    bool started() const { return display != nullptr; }
    Context primary() const { return contexts.empty() ? nullptr : contexts.front(); }

    // A further context that shares nothing with the others; null on failure.
    // It is not made current. `debug` asks for a debug context (its driver
    // reports through a debug message callback).
    Context createContext(std::string& error, bool debug = false);
    bool makeCurrent(Context context);
    // Leaves no context current on this thread.
    void releaseCurrent();
    void destroyContext(Context context);
    Context current() const;

private:
    void* display = nullptr; // EGLDisplay
    void* config = nullptr;  // EGLConfig
    std::vector<Context> contexts;
};

} // namespace hostkit
