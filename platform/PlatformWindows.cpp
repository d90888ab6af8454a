// Windows implementation of the platform layer: WGL for the current context,
// the debugger channel, the shell's documents folder and UTF-16 paths.

// The runtime's plain getenv and _wfopen are what this layer wants; MSVC would
// otherwise steer towards its _s variants, whose _wfopen_s denies sharing the
// log file with a reader.
#ifndef _CRT_SECURE_NO_WARNINGS
#define _CRT_SECURE_NO_WARNINGS
#endif

#include "platform/Platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/GLLoader.h"

#include <climits>
#include <cstdlib>
#include <string>

namespace platform {

namespace {

// Converts multi-byte text of the given code page to UTF-16; empty when the
// text is empty or the conversion fails (with MB_ERR_INVALID_CHARS: when the
// text is not valid in that code page).
std::wstring widen(const std::string& text, UINT codePage, DWORD flags)
{
    if (text.empty() || text.size() > static_cast<size_t>(INT_MAX))
        return std::wstring();
    const int size = static_cast<int>(text.size());
    const int wideSize = MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
    if (wideSize <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(wideSize), L'\0');
    if (MultiByteToWideChar(codePage, flags, text.data(), size, wide.data(), wideSize) != wideSize)
        return std::wstring();
    return wide;
}

std::string utf8FromWide(const wchar_t* wide)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return std::string();
    std::string text(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr) != size)
        return std::string();
    text.pop_back(); // the terminator the length included
    return text;
}

// shell32 is loaded only when the folder is first asked for, so loading the
// module never pulls the shell into a host that does not use it.
std::string askShellForDocumentsFolder()
{
    using SHGetFolderPathWFunction = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
    constexpr int personalFolder = 5; // CSIDL_PERSONAL

    HMODULE shell = LoadLibraryW(L"shell32.dll");
    if (!shell)
        return std::string();
    // Through void(*)(): the generic function pointer type, so the cast to the
    // real signature draws no warning about incompatible function types.
    const auto getFolderPath = reinterpret_cast<SHGetFolderPathWFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(shell, "SHGetFolderPathW")));
    std::string folder;
    if (getFolderPath) {
        wchar_t path[MAX_PATH + 1] = {};
        if (getFolderPath(nullptr, personalFolder, nullptr, 0, path) == S_OK)
            folder = utf8FromWide(path);
    }
    FreeLibrary(shell);
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return folder;
}

// wglGetProcAddress serves only what lies beyond OpenGL 1.1 and answers some
// of the rest with small sentinel values instead of null; those come from
// opengl32 itself.
GLADapiproc wglEntryPoint(const char* name)
{
    PROC proc = wglGetProcAddress(name);
    const auto value = reinterpret_cast<INT_PTR>(proc);
    if (value == 0 || value == 1 || value == 2 || value == 3 || value == -1)
        proc = GetProcAddress(GetModuleHandleW(L"opengl32.dll"), name);
    return reinterpret_cast<GLADapiproc>(proc);
}

} // namespace

GLContextHandle currentGLContext() { return wglGetCurrentContext(); }

bool initGLLoader(std::string& diagnostic)
{
    if (!wglGetCurrentContext()) {
        diagnostic = "GL loader: no WGL context is current";
        return false;
    }
    return loadGL(wglEntryPoint, diagnostic);
}

void debuggerOutput(const char* text)
{
    if (text)
        OutputDebugStringA(text);
}

const std::string& documentsFolder()
{
    static const std::string folder = askShellForDocumentsFolder();
    return folder;
}

char pathSeparator() { return '\\'; }

NativePath toNativePath(const std::string& text)
{
    // Folders from the shell arrive as UTF-8, environment values in the ANSI
    // code page; bytes that are not valid UTF-8 must be the latter.
    std::wstring wide = widen(text, CP_UTF8, MB_ERR_INVALID_CHARS);
    if (wide.empty())
        wide = widen(text, CP_ACP, 0);
    return wide;
}

bool pathExists(const std::string& path)
{
    const std::wstring native = toNativePath(path);
    return !native.empty() && GetFileAttributesW(native.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::FILE* openForAppend(const std::string& path)
{
    const std::wstring native = toNativePath(path);
    if (native.empty())
        return nullptr;
    return _wfopen(native.c_str(), L"ab");
}

std::optional<std::string> environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

double monotonicSeconds()
{
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    // Whole seconds and the remainder apart, so a long uptime keeps sub-tick precision.
    const LONGLONG ticks = counter.QuadPart;
    return static_cast<double>(ticks / frequency) +
           static_cast<double>(ticks % frequency) / static_cast<double>(frequency);
}

} // namespace platform
