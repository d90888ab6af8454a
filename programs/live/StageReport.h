#pragma once
// The module's stage report in the panel. With FX_PASS_TIMES set, Vesk Goo
// prints its per-stage times to the standard error stream every 30 frames
// ("passes ms: stab 0.120 fields 0.800 ..."). While the report is on,
// vesk-live reads its own standard error through a pipe, passes every byte on
// to where it went before, and keeps the newest figures of each report line.

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace live {

class StageReport {
public:
    using Figures = std::vector<std::pair<std::string, float>>; // name, milliseconds

    ~StageReport() { stop(); }
    // Starts reading when FX_PASS_TIMES is set; false (and nothing changed)
    // otherwise or when the pipe cannot be made.
    bool start();
    // Puts the standard error stream back and ends the reader.
    void stop();
    bool active() const { return reader.joinable(); }

    // The newest line of each kind ("passes", "stage parts"), with its figures.
    std::vector<std::pair<std::string, Figures>> latest() const;

    // One report line into its kind and figures; false for any other line.
    static bool parse(const std::string& line, std::string& kind, Figures& figures);

private:
    void read();

    int original = -1; // the standard error stream as it was
    int pipeRead = -1;
    std::thread reader;
    mutable std::mutex mutex;
    std::vector<std::pair<std::string, Figures>> lines;
};

} // namespace live
