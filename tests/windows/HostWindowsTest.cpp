// A Windows host in miniature, run under wine on an X display: a window with
// an OpenGL 4.1 core context made through wglCreateContextAttribsARB, the
// module loaded from its own folder with plain LoadLibraryW (the search path
// holds nothing of ours), and one host session played through the host kit
// (tests/windows/HostRun.h). The frames go to a file for the comparison with
// the Linux module's.
//
//   host_windows_test <path of VeskGoo.dll> <frames file to write>

#include "platform/Platform.h"
#include "programs/kit/Module.h"
#include "tests/windows/Check.h"
#include "tests/windows/HostRun.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "gltoolkit/GL.h"

#include <cstdio>
#include <string>

namespace {

using wintest::check;

// From the WGL_ARB_create_context and WGL_ARB_create_context_profile extensions.
constexpr int kContextMajorVersion = 0x2091;
constexpr int kContextMinorVersion = 0x2092;
constexpr int kContextFlags = 0x2094;
constexpr int kContextProfileMask = 0x9126;
constexpr int kContextCoreProfileBit = 0x0001;
constexpr int kContextForwardCompatibleBit = 0x0002;
using CreateContextAttribs = HGLRC(WINAPI*)(HDC, HGLRC, const int*);

struct Window {
    HWND window = nullptr;
    HDC dc = nullptr;
    HGLRC context = nullptr;

    ~Window()
    {
        wglMakeCurrent(nullptr, nullptr);
        if (context)
            wglDeleteContext(context);
        if (dc)
            ReleaseDC(window, dc);
        if (window)
            DestroyWindow(window);
    }
};

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
    return DefWindowProcW(window, message, w, l);
}

// The window and its context, current on return; false with a reason.
bool openWindow(Window& out, std::string& error)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"VeskHostTest";
    RegisterClassW(&windowClass);
    out.window = CreateWindowExW(0, L"VeskHostTest", L"Vesk host test", WS_OVERLAPPEDWINDOW, 0, 0,
                                 hostrun::kWidth * 2, hostrun::kHeight * 2, nullptr, nullptr, instance, nullptr);
    if (!out.window) {
        error = "CreateWindowExW failed, error " + std::to_string(GetLastError());
        return false;
    }
    ShowWindow(out.window, SW_SHOWNOACTIVATE);
    out.dc = GetDC(out.window);

    PIXELFORMATDESCRIPTOR format{};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cAlphaBits = 8;
    format.cDepthBits = 24;
    format.cStencilBits = 8;
    const int chosen = ChoosePixelFormat(out.dc, &format);
    if (chosen == 0 || !SetPixelFormat(out.dc, chosen, &format)) {
        error = "no OpenGL pixel format for the window";
        return false;
    }

    // wglCreateContextAttribsARB is only reachable through a current context.
    const HGLRC legacy = wglCreateContext(out.dc);
    if (!legacy || !wglMakeCurrent(out.dc, legacy)) {
        error = "wglCreateContext failed, error " + std::to_string(GetLastError());
        return false;
    }
    const auto createContext = reinterpret_cast<CreateContextAttribs>(
        reinterpret_cast<void (*)()>(wglGetProcAddress("wglCreateContextAttribsARB")));
    const int attributes[] = {kContextMajorVersion, 4, kContextMinorVersion, 1, kContextProfileMask,
                              kContextCoreProfileBit, kContextFlags, kContextForwardCompatibleBit, 0};
    out.context = createContext ? createContext(out.dc, nullptr, attributes) : nullptr;
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(legacy);
    if (!out.context) {
        error = createContext ? "wglCreateContextAttribsARB gave no 4.1 core context"
                              : "wglCreateContextAttribsARB is missing";
        return false;
    }
    if (!wglMakeCurrent(out.dc, out.context)) {
        error = "the 4.1 core context cannot be made current";
        return false;
    }
    // The host's own entry points, loaded as the module loads its own.
    return platform::initGLLoader(error);
}

const char* glText(GLenum name)
{
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? text : "(none)";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::printf("usage: %s <path of VeskGoo.dll> <frames file>\n", argv[0]);
        return EXIT_FAILURE;
    }
    Window window;
    std::string error;
    const bool opened = openWindow(window, error);
    check(opened, "a window with an OpenGL 4.1 core context: " + error);
    if (!opened)
        return wintest::summary();

    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    std::printf("OpenGL %s, %s\n", glText(GL_VERSION), glText(GL_RENDERER));
    check(major * 10 + minor >= 41 && (profile & GL_CONTEXT_CORE_PROFILE_BIT) != 0, "a 4.1 (or later) core context");

    {
        hostkit::Module module;
        const bool loaded = module.load(argv[1], error);
        check(loaded, "LoadLibraryW " + std::string(argv[1]) + ": " + error);
        if (loaded) {
            const std::vector<hostkit::RGBAImage> frames = hostrun::play(module);
            check(static_cast<int>(frames.size()) == hostrun::kFrames, "every frame read back");
            check(hostrun::writeFrames(argv[2], frames), std::string("frames written to ") + argv[2]);
        }
    }

    // The last picture would now go to the window; a swap proves the context presents.
    check(SwapBuffers(window.dc) != FALSE, "SwapBuffers");
    return wintest::summary();
}
