/*
 * Keeps a bounded window of frame durations and end times. Frames per second are derived from the
 * end times within the last second before the newest.
 */
#include "programs/live/FrameTimes.h"

#include <cmath>

namespace live {

void FrameTimes::add(double seconds, double milliseconds)
{
    if (!std::isfinite(seconds) || !std::isfinite(milliseconds))
        return;
    history.push_back(static_cast<float>(milliseconds));
    ends.push_back(seconds);
    // Erasing from the front keeps the oldest-first order the plot reads.
    if (static_cast<int>(history.size()) > capacity) {
        history.erase(history.begin());
        ends.erase(ends.begin());
    }
}

double FrameTimes::framesPerSecond() const
{
    if (ends.size() < 2)
        return 0.0;
    const double newest = ends.back();
    size_t first = ends.size() - 1;
    // Walks back to the oldest end within one second of the newest. Ends at 0.0, 0.4, 0.8 and 1.2
    // give first at 0.4 and two intervals over 0.8 s, so 2.5 fps.
    while (first > 0 && newest - ends[first - 1] <= 1.0)
        --first;
    const double span = newest - ends[first];
    const size_t frames = ends.size() - 1 - first;
    if (frames == 0 || span <= 0.0) {
        // Slower than one frame a second: the last interval alone.
        const double last = ends.back() - ends[ends.size() - 2];
        return last > 0.0 ? 1.0 / last : 0.0;
    }
    return static_cast<double>(frames) / span;
}

} // namespace live
