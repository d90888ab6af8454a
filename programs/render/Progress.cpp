/*
 * Draws the terminal progress bar. update rebuilds the whole line from the static line function on
 * each redraw it accepts and writes it over the previous one, using the start time and the time of
 * the last draw. finish ends that line.
 */
#include "programs/render/Progress.h"

#include "platform/Platform.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace render {

namespace {

std::string clock(double seconds)
{
    // Rounds to whole seconds, negatives to 0: 3725 s prints 1:02:05 and 125 s prints 2:05.
    const long whole = static_cast<long>(std::lround(std::max(0.0, seconds)));
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

} // namespace

Progress::Progress(int frames, bool quiet)
    : enabled(!quiet && isatty(STDERR_FILENO)), total(frames), started(platform::monotonicSeconds())
{
}

std::string Progress::line(int done, int total, double seconds, int width)
{
    const double fps = seconds > 0.0 ? done / seconds : 0.0;
    std::string text;
    if (total > 0) {
        // Filled cells are proportional: 45 of 120 frames at width 30 gives 45 * 30 / 120 = 11
        // cells.
        const int filled = std::clamp(done * width / total, 0, width);
        text = "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(width - filled), '.') + "] ";
    }
    char numbers[128];
    if (total > 0)
        std::snprintf(numbers, sizeof numbers, "%d/%d frames  %.1f fps  ", done, total, fps);
    else
        std::snprintf(numbers, sizeof numbers, "%d frames  %.1f fps", done, fps);
    text += numbers;
    if (total > 0)
        text += fps > 0.0 ? clock((total - done) / fps) + " left" : std::string("--:-- left");
    return text;
}

void Progress::update(int done)
{
    if (!enabled)
        return;
    const double now = platform::monotonicSeconds();
    // Redraws are limited to one per 0.1 s. The first draw and the last frame are exempt, so the
    // bar always ends at its total.
    if (done < total && lastDrawn >= 0.0 && now - lastDrawn < 0.1)
        return;
    lastDrawn = now;
    // Clear to the end of the line: the new text may be shorter.
    std::fprintf(stderr, "\r%s\033[K", line(done, total, now - started).c_str());
    std::fflush(stderr);
    drawn = true;
}

void Progress::finish()
{
    // The newline is needed only if a bar was actually drawn.
    if (enabled && drawn)
        std::fprintf(stderr, "\n");
    drawn = false;
}

} // namespace render
