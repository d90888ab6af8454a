#pragma once
// Values every host program and test computes the same way: the host's
// clock and the bar phase it sends with its tempo, and picture sizes as
// people type them.

#include <string>

namespace hostkit {

// Where in a 4/4 bar the clock is at `seconds` and `bpm` beats a minute, 0..1.
float barPhase(double seconds, float bpm);

// The host's clock for one frame: time (code 20) and beat (code 38).
struct HostClock {
    double seconds = 0.0;
    float bpm = 120.0f;
    float barPhase = 0.0f;

    // A steady host at `fps` and 120 bpm: frame n's time and its 4/4 bar phase.
    static HostClock steady(long frame, double fps = 60.0);
};

// The largest side a program accepts, as GL implementations commonly do.
constexpr int kMaxSize = 16384;
// WIDTHxHEIGHT, digits only, each side 1 .. kMaxSize; `what` names it in the
// message ("--size").
bool parseSize(const std::string& text, int& width, int& height, std::string& error,
               const std::string& what = "--size");
// A size that came from somewhere else (an input file) against the same limits.
bool checkSize(int width, int height, const std::string& what, std::string& error);

} // namespace hostkit
