#pragma once
// Frame figures for the panel: milliseconds per frame over the last frames
// (for the plot) and frames per second over the last second.

#include <vector>

namespace live {

class FrameTimes {
public:
    explicit FrameTimes(int kept = 120) : capacity(kept > 0 ? kept : 1) {}

    // One frame that took `milliseconds`, ending at `seconds` on a monotonic clock.
    void add(double seconds, double milliseconds);
    // Oldest first, for the plot.
    const std::vector<float>& milliseconds() const { return history; }
    // Frames ended within the last second before the newest (0 with fewer than two frames).
    double framesPerSecond() const;
    double lastMilliseconds() const { return history.empty() ? 0.0 : history.back(); }

private:
    int capacity;
    std::vector<float> history;
    std::vector<double> ends; // end times of the kept frames
};

} // namespace live
