/*
 * Computes the host's clock values and checks picture sizes typed as text or read from elsewhere.
 */
#include "programs/kit/HostValues.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace hostkit {

float barPhase(double seconds, float bpm)
{
    // A 4/4 bar is four beats: at 120 bpm and 3 s, 3 * 120 / 60 / 4 = 1.5 bars, giving phase 0.5.
    const double bars = seconds * static_cast<double>(bpm) / 60.0 / 4.0;
    return static_cast<float>(bars - std::floor(bars));
}

HostClock HostClock::steady(long frame, double fps)
{
    HostClock clock;
    clock.seconds = static_cast<double>(frame) / fps;
    clock.barPhase = hostkit::barPhase(clock.seconds, clock.bpm);
    return clock;
}

bool checkSize(int width, int height, const std::string& what, std::string& error)
{
    if (width >= 1 && height >= 1 && width <= kMaxSize && height <= kMaxSize)
        return true;
    error = what + " " + std::to_string(width) + "x" + std::to_string(height) + " is outside 1x1 .. " +
            std::to_string(kMaxSize) + "x" + std::to_string(kMaxSize);
    return false;
}

bool parseSize(const std::string& text, int& width, int& height, std::string& error, const std::string& what)
{
    long w = 0, h = 0;
    int consumed = 0;
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) ||
        std::sscanf(text.c_str(), "%ldx%ld%n", &w, &h, &consumed) != 2 || consumed != static_cast<int>(text.size())) {
        error = what + " must be WIDTHxHEIGHT, got \"" + text + "\"";
        return false;
    }
    // Clamping keeps huge values representable as int while still failing: 20000x10 is reported as
    // 16385x10.
    const long limit = kMaxSize + 1L;
    width = static_cast<int>(std::clamp(w, -1L, limit));
    height = static_cast<int>(std::clamp(h, -1L, limit));
    return checkSize(width, height, what, error);
}

} // namespace hostkit
