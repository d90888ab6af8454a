/*
 * Chooses numbered capture names in a folder and moves finished files onto them without
 * overwriting anything. freshName and publishCapture both walk the numbers upward from 1. They
 * skip any name that exists or has a .partial file beside it. publishCapture then claims the name
 * with a hard link and removes the scratch name that scratchName handed out.
 */
#include "programs/live/Captures.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace live {

namespace fs = std::filesystem;

namespace {

std::string numbered(const std::string& folder, const std::string& stem, int number, const std::string& extension)
{
    char digits[16];
    // The number gets at least four digits: 7 gives _0007, 12345 gives _12345.
    std::snprintf(digits, sizeof digits, "_%04d", number);
    return (fs::path(folder) / (stem + digits + extension)).string();
}

bool taken(const std::string& path)
{
    std::error_code code;
    // symlink_status makes a dangling link count as taken. A status that cannot be read counts as
    // absent.
    return fs::exists(fs::symlink_status(path, code)) || fs::exists(fs::symlink_status(path + ".partial", code));
}

// Numbers stop somewhere; a folder holding that many captures is full.
constexpr int kLastNumber = 999999;

} // namespace

std::string freshName(const std::string& folder, const std::string& stem, const std::string& extension)
{
    for (int number = 1; number <= kLastNumber; ++number) {
        const std::string candidate = numbered(folder, stem, number, extension);
        if (!taken(candidate))
            return candidate;
    }
    return std::string();
}

std::string scratchName(const std::string& folder, const std::string& extension)
{
    static std::atomic<int> counter{0};
    char name[64];
    // The process id and a counter shared across threads keep names apart between processes and
    // calls. The leading dot hides the file.
    std::snprintf(name, sizeof name, ".vesk-live-%ld-%d", static_cast<long>(getpid()), counter++);
    return (fs::path(folder) / (name + extension)).string();
}

std::string publishCapture(const std::string& written, const std::string& folder, const std::string& stem,
                           std::string& error)
{
    const std::string extension = fs::path(written).extension().string();
    for (int number = 1; number <= kLastNumber; ++number) {
        const std::string candidate = numbered(folder, stem, number, extension);
        if (taken(candidate))
            continue;
        // link() refuses an existing name, so a file that appeared after the
        // check above stays as it is and the next number is tried.
        if (link(written.c_str(), candidate.c_str()) == 0) {
            unlink(written.c_str());
            return candidate;
        }
        // Any link error other than an existing name stops the search at once.
        if (errno != EEXIST) {
            error = "cannot name the capture " + candidate + ": " + std::strerror(errno);
            return std::string();
        }
    }
    error = "no free capture name left in " + folder;
    return std::string();
}

} // namespace live
