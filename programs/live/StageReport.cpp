/*
 * Captures the process's standard error through a pipe. start points descriptor 2 at the pipe's
 * write end and keeps a duplicate of the old stream. A reader thread copies every byte on to that
 * duplicate and parses each complete line. stop restores descriptor 2, which closes the pipe's
 * last write end, so the reader's read returns 0 and the join can finish. The newest figures per
 * kind are shared with latest under the mutex.
 */
#include "programs/live/StageReport.h"

#include "platform/Platform.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace live {

// "passes ms: stab 0.120 fields 0.800" gives kind "passes" and figures (stab 0.12) and (fields
// 0.8). Each value must parse fully as a float, and an odd last word with no value is left out. A
// line with an empty kind or no pairs is refused.
bool StageReport::parse(const std::string& line, std::string& kind, Figures& figures)
{
    const size_t colon = line.find(" ms:");
    if (colon == std::string::npos || colon == 0)
        return false;
    kind = line.substr(0, colon);
    figures.clear();
    std::istringstream words(line.substr(colon + 4));
    std::string name, value;
    while (words >> name >> value) {
        char* end = nullptr;
        const float ms = std::strtof(value.c_str(), &end);
        if (end == value.c_str() || *end != '\0')
            return false;
        figures.emplace_back(name, ms);
    }
    return !figures.empty();
}

bool StageReport::start()
{
    if (active() || !platform::environmentValue("FX_PASS_TIMES"))
        return false;
    int ends[2];
    if (pipe(ends) != 0)
        return false;
    // Flushed first so text already buffered goes to the old stream.
    std::fflush(stderr);
    original = dup(STDERR_FILENO);
    // On failure all three descriptors are closed and descriptor 2 is left as it was.
    if (original < 0 || dup2(ends[1], STDERR_FILENO) < 0) {
        close(ends[0]);
        close(ends[1]);
        if (original >= 0)
            close(original);
        original = -1;
        return false;
    }
    // After dup2, descriptor 2 is the only write end, which stop relies on.
    close(ends[1]);
    pipeRead = ends[0];
    reader = std::thread([this] { read(); });
    return true;
}

void StageReport::stop()
{
    if (!active())
        return;
    // Flushed so pending text still passes through the pipe to the reader.
    std::fflush(stderr);
    // The last writing end goes, so the reader sees the end of the pipe.
    dup2(original, STDERR_FILENO);
    // Joined before closing original, because the reader writes to it.
    reader.join();
    close(original);
    close(pipeRead);
    original = pipeRead = -1;
}

void StageReport::read()
{
    std::string pendingLine;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(pipeRead, buffer, sizeof buffer);
        if (got <= 0)
            return;
        for (ssize_t done = 0; done < got;) {
            // Loops over partial writes. A failed write drops the rest of this chunk from the old
            // stream, but parsing still sees it.
            const ssize_t wrote = ::write(original, buffer + done, static_cast<size_t>(got - done));
            if (wrote <= 0)
                break;
            done += wrote;
        }
        pendingLine.append(buffer, static_cast<size_t>(got));
        size_t newline;
        while ((newline = pendingLine.find('\n')) != std::string::npos) {
            const std::string line = pendingLine.substr(0, newline);
            pendingLine.erase(0, newline + 1);
            std::string kind;
            Figures figures;
            if (!parse(line, kind, figures))
                continue;
            std::lock_guard<std::mutex> lock(mutex);
            bool replaced = false;
            // A kind seen before is replaced where it stands, so kinds keep the order they first
            // appeared in.
            for (auto& known : lines)
                if (known.first == kind) {
                    known.second = figures;
                    replaced = true;
                }
            if (!replaced)
                lines.emplace_back(kind, figures);
        }
        // A partial line longer than 64 KiB is dropped so memory stays bounded.
        if (pendingLine.size() > 65536)
            pendingLine.clear();
    }
}

std::vector<std::pair<std::string, StageReport::Figures>> StageReport::latest() const
{
    std::lock_guard<std::mutex> lock(mutex);
    // Returned as a copy taken under the lock, so the caller never shares the reader's vector.
    return lines;
}

} // namespace live
