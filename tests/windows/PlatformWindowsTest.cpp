// Checks of the Windows platform layer, run under wine: text-to-path
// conversion, file access through wide paths, the shell's documents folder,
// the clock and the GL loader's answer without a context.

#include "platform/Platform.h"
#include "tests/windows/Check.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

using wintest::check;

// Converts UTF-16 to bytes in the given code page in two passes: the first call, given no buffer,
// returns the byte count, and the second fills a string of exactly that size. Because the input
// length is passed explicitly, no terminator is converted and the result has no trailing '\0'.
// Empty input returns before either call.
std::string narrow(const std::wstring& wide, UINT codePage)
{
    if (wide.empty())
        return std::string();
    const int size = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string text(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr,
                        nullptr);
    return text;
}

// UTF-16 code units in hex, so a failure shows what the conversion produced.
std::string codeUnits(const std::wstring& wide)
{
    std::string out;
    for (wchar_t c : wide) {
        char unit[8];
        // Each unit becomes four hex digits and a space, so a 16-bit wchar_t needs at most six
        // bytes with the terminator. For example, the unit 0x20AC prints as "20AC ".
        std::snprintf(unit, sizeof unit, "%04X ", static_cast<unsigned>(c));
        out += unit;
    }
    // A marker rather than empty text, so a failure message still shows that nothing came back.
    return out.empty() ? "(empty)" : out;
}

std::wstring tempFolder()
{
    wchar_t path[MAX_PATH + 1] = {};
    // GetTempPathW returns the length without the terminator, so the string holds just the path.
    // On failure it returns 0, which gives the empty folder that testFilesOnWidePaths checks for.
    const DWORD length = GetTempPathW(MAX_PATH + 1, path);
    return std::wstring(path, length);
}

std::string readWholeFile(const std::wstring& path)
{
    std::string content;
    // Binary mode, so the bytes compared below are exactly those on disk. A file that cannot be
    // opened gives empty content, and the comparison then fails.
    if (std::FILE* file = _wfopen(path.c_str(), L"rb")) {
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            content.append(buffer, n);
        std::fclose(file);
    }
    return content;
}

void testToNativePath()
{
    struct Case {
        const char* name;
        std::string text;
        std::wstring expected;
    };
    // Expected values are UTF-16 code units, so each check compares exactly what toNativePath
    // produced, and codeUnits prints those units when they differ.
    const Case utf8Cases[] = {
        {"empty text", "", L""},
        {"ASCII", "C:\\Users\\Public\\perf_on", L"C:\\Users\\Public\\perf_on"},
        {"two-byte sequence", "Zo\xC3\xAB", L"Zo\u00EB"},
        {"three-byte sequences", "\xE6\x97\xA5\xE6\x9C\xAC", L"\u65E5\u672C"},
        {"four-byte sequence becomes a surrogate pair", "\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
    };
    for (const Case& c : utf8Cases) {
        const std::wstring got = platform::toNativePath(c.text);
        check(got == c.expected, std::string("toNativePath, UTF-8 ") + c.name + ": got " + codeUnits(got));
    }

    // Text that is not valid UTF-8 is read in the ANSI code page; the expected
    // values are those of code page 1252, wine's default for an English locale.
    const Case ansiCases[] = {
        {"letter", "Zo\xEB", L"Zo\u00EB"},
        {"lone continuation byte", "\x80", L"\u20AC"},
        {"truncated sequence", "a\xE2\x82", L"a\u00E2\u201A"},
        {"overlong encoding", "\xC0\xAF", L"\u00C0\u00AF"},
        {"encoded surrogate", "\xED\xA0\x80", L"\u00ED\u00A0\u20AC"},
    };
    // Only this second group depends on the code page. On any other code page it is skipped and
    // reported, and the UTF-8 checks above still count.
    if (GetACP() != 1252) {
        std::printf("SKIPPED: ANSI fallback cases expect code page 1252, this system uses %u\n", GetACP());
        return;
    }
    for (const Case& c : ansiCases) {
        const std::wstring got = platform::toNativePath(c.text);
        check(got == c.expected, std::string("toNativePath, not UTF-8, ") + c.name + ": got " + codeUnits(got));
    }
}

void testFilesOnWidePaths()
{
    const std::wstring temp = tempFolder();
    check(!temp.empty(), "GetTempPathW gives a folder");
    if (temp.empty())
        return;

    // A folder name no ANSI code page holds entirely: only a UTF-16 path reaches it.
    const std::wstring wideFolder = temp + L"vesk Zo\u00EB \u65E5\u672C";
    const std::wstring wideFile = wideFolder + L"\\perf.log";
    // The same folder name as wideFolder, spelt in UTF-8 on top of the temp path narrowed to
    // UTF-8. This is the form the platform calls take.
    const std::string folder = narrow(temp, CP_UTF8) + "vesk Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC";
    const std::string file = folder + "\\perf.log";
    // Leftovers from an earlier run are removed first, so the "before" checks start from nothing.
    // Failures of these deletes are ignored.
    DeleteFileW(wideFile.c_str());
    RemoveDirectoryW(wideFolder.c_str());

    check(!platform::pathExists(folder), "pathExists is false before the folder is made");
    // The file's parent does not exist yet, so appending must fail rather than make the folder.
    check(platform::openForAppend(file) == nullptr, "openForAppend fails in a missing folder");
    // Wine stores file names in the Unix locale's character set, so this needs a UTF-8 locale.
    check(CreateDirectoryW(wideFolder.c_str(), nullptr) != 0,
          "a folder with a non-ASCII name can be made (under wine: is the locale UTF-8?)");
    check(platform::pathExists(folder), "pathExists finds a folder with a non-ASCII name");
    check(!platform::pathExists(file), "pathExists is false for a missing file");

    // The file is opened anew for each line, so the second open must append after the first rather
    // than truncate. The read-back expects both lines in order.
    for (const char* line : {"first\n", "second\n"}) {
        std::FILE* out = platform::openForAppend(file);
        check(out != nullptr, "openForAppend opens a file in a non-ASCII folder");
        if (out) {
            std::fputs(line, out);
            std::fclose(out);
        }
    }
    check(platform::pathExists(file), "pathExists finds the appended file");
    check(readWholeFile(wideFile) == "first\nsecond\n",
          "openForAppend appends without newline translation, to the named file");

    check(!platform::pathExists(""), "pathExists of empty text is false");
    check(platform::openForAppend("") == nullptr, "openForAppend of empty text fails");

    // The file goes first, since RemoveDirectoryW removes only empty folders.
    DeleteFileW(wideFile.c_str());
    RemoveDirectoryW(wideFolder.c_str());

    // An environment value names the same folder in the ANSI code page.
    if (GetACP() == 1252) {
        // This name holds only a letter that code page 1252 can store, so both spellings must
        // resolve: one byte in ANSI, two bytes in UTF-8.
        const std::wstring latinFolder = temp + L"vesk Zo\u00EB";
        CreateDirectoryW(latinFolder.c_str(), nullptr);
        check(platform::pathExists(narrow(temp, CP_ACP) + "vesk Zo\xEB"),
              "pathExists finds a folder spelt in the ANSI code page");
        check(platform::pathExists(narrow(temp, CP_UTF8) + "vesk Zo\xC3\xAB"),
              "pathExists finds the same folder spelt in UTF-8");
        RemoveDirectoryW(latinFolder.c_str());
    }
}

void testDocumentsFolder()
{
    // Held by reference so the last check can compare addresses. A second call must return the
    // same object, not an equal copy.
    const std::string& folder = platform::documentsFolder();
    check(!folder.empty(), "documentsFolder answers under wine");
    check(folder.empty() || folder.back() != '\\', "documentsFolder has no trailing separator: " + folder);
    check(folder.empty() || platform::pathExists(folder), "documentsFolder names an existing folder: " + folder);
    check(&platform::documentsFolder() == &folder, "documentsFolder is one value per process");
}

void testMonotonicClock()
{
    double previous = platform::monotonicSeconds();
    bool neverBackwards = true;
    // The flag can only drop to false, so a single backward step anywhere in the 10000
    // back-to-back reads fails the check.
    for (int i = 0; i < 10000; ++i) {
        const double now = platform::monotonicSeconds();
        neverBackwards = neverBackwards && now >= previous;
        previous = now;
    }
    check(neverBackwards, "monotonicSeconds never goes backwards");

    const double before = platform::monotonicSeconds();
    Sleep(50);
    const double slept = platform::monotonicSeconds() - before;
    // Sleep waits at least its time; the upper bound only catches a wrong unit.
    check(slept >= 0.045 && slept < 10.0, "monotonicSeconds counts seconds: 50 ms sleep read as " +
                                              std::to_string(slept) + " s");
}

void testEnvironment()
{
    // Values arrive in the ANSI code page; the byte 0xEB is a letter only in some.
    const char* value = GetACP() == 1252 ? "C:\\Users\\Zo\xEB" : "C:\\Users\\Public";
    _putenv_s("VESK_PLATFORM_TEST", value);
    const auto got = platform::environmentValue("VESK_PLATFORM_TEST");
    // The comparison is against the exact bytes handed to _putenv_s. An unset name must give a
    // result that tests false, not empty text.
    check(got && *got == value, "environmentValue returns the variable's bytes");
    check(!platform::environmentValue("VESK_PLATFORM_TEST_UNSET"), "environmentValue of an unset variable is empty");
}

void testGLWithoutContext()
{
    // This process never makes a GL context current, so both the context query and the loader must
    // report its absence.
    check(platform::currentGLContext() == nullptr, "currentGLContext is null when no context is current");

    std::string diagnostic;
    check(!platform::initGLLoader(diagnostic), "initGLLoader fails without a context");
    // The diagnostic is compared word for word, so changing its wording in the loader breaks this
    // check.
    check(diagnostic == "GL loader: no WGL context is current", "initGLLoader diagnostic: " + diagnostic);

    // Nothing is checked here: the calls must simply return, including with null text.
    platform::debuggerOutput("platform test: debugger output");
    platform::debuggerOutput(nullptr);
}

} // namespace

int main()
{
    testToNativePath();
    testFilesOnWidePaths();
    testDocumentsFolder();
    testMonotonicClock();
    testEnvironment();
    testGLWithoutContext();
    // The summary of every check made above is the process's exit status.
    return wintest::summary();
}
