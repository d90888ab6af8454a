#pragma once
// The progress bar on the terminal: frames done, frames per second and time
// left, redrawn in place on standard error. Silent when standard error is not
// a terminal (logs, pipes, CI) or when asked to be quiet.

#include <cstdio>
#include <string>

namespace render {

class Progress {
public:
    // `total` 0 when the length is not known in advance.
    Progress(int total, bool quiet);
    // The bar after `done` frames, at most ten times a second.
    void update(int done);
    // Ends the bar's line, so later messages start on their own line.
    void finish();

    bool shown() const { return enabled; }

    // One line of the bar, without the carriage return: for tests.
    static std::string line(int done, int total, double seconds, int width = 30);

private:
    bool enabled = false;
    bool drawn = false;
    int total = 0;
    double started = 0.0;
    double lastDrawn = -1.0;
};

} // namespace render
