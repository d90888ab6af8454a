// The Linux half of the Windows frame check: plays the same host session as
// host_windows_test (tests/windows/HostRun.h) through the Linux module in a
// headless context and compares its frames with the ones the Windows DLL drew
// under wine. Prints the difference per channel (largest and mean, in 8-bit
// levels) and fails above the tolerance.
//
//   host_frames_compare <VeskGoo.so> <frames file> [max levels] [mean levels]

#include "programs/kit/HeadlessGL.h"
#include "programs/kit/Module.h"
#include "tests/windows/Check.h"
#include "tests/windows/HostRun.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

using wintest::check;

namespace {

// Same Mesa underneath: on Debian 12 (Mesa 22.3.6, wine 8.0) the two sides
// agree byte for byte. The module's CPU-side arithmetic (body physics,
// smoothing) still comes from two compilers and C runtimes, whose last-bit
// differences may one day move an edge pixel by a level; a clock or a
// parameter out of step moves hundreds by far more.
constexpr int kDefaultMaxLevels = 2;
constexpr double kDefaultMeanLevels = 0.02;

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 5) {
        std::printf("usage: %s <VeskGoo.so> <frames file> [max levels] [mean levels]\n", argv[0]);
        return EXIT_FAILURE;
    }
    const int maxLevels = argc > 3 ? std::atoi(argv[3]) : kDefaultMaxLevels;
    const double meanLevels = argc > 4 ? std::atof(argv[4]) : kDefaultMeanLevels;
    // Before the module is loaded: the animation follows the host's clock.
    setenv("FX_DEMO_CLOCK", "1", 1);

    std::string error;
    std::vector<hostkit::RGBAImage> windows;
    const bool read = hostrun::readFrames(argv[2], windows, error);
    check(read, "the Windows frames: " + error);

    hostkit::HeadlessGL gl;
    const bool started = gl.start(error);
    check(started, "a headless GL context: " + error);
    hostkit::Module module;
    const bool loaded = started && module.load(argv[1], error);
    check(loaded, "the Linux module: " + error);
    if (!read || !loaded)
        return wintest::summary();

    const std::vector<hostkit::RGBAImage> linux = hostrun::play(module);
    module.unload();
    check(linux.size() == windows.size(), "as many frames on both sides: " + std::to_string(linux.size()) + " and " +
                                              std::to_string(windows.size()));

    std::array<int, 4> largest{};
    std::array<double, 4> sum{};
    long long samples = 0, differing = 0;
    int worstFrame = 0, worstValue = 0;
    for (size_t f = 0; f < std::min(linux.size(), windows.size()); ++f) {
        const hostkit::RGBAImage& a = linux[f];
        const hostkit::RGBAImage& b = windows[f];
        if (a.width != b.width || a.height != b.height) {
            check(false, "frame " + std::to_string(f) + " has the same size on both sides");
            continue;
        }
        for (size_t i = 0; i < a.pixels.size(); i += 4) {
            bool any = false;
            for (size_t c = 0; c < 4; ++c) {
                const int d = std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c]));
                largest[c] = std::max(largest[c], d);
                sum[c] += d;
                any = any || d != 0;
                if (d > worstValue) {
                    worstValue = d;
                    worstFrame = static_cast<int>(f);
                }
            }
            differing += any ? 1 : 0;
            ++samples;
        }
    }
    const char* names = "RGBA";
    std::printf("Windows DLL under wine against the Linux module, %zu frames of %dx%d (8-bit levels):\n",
                windows.size(), hostrun::kWidth, hostrun::kHeight);
    for (size_t c = 0; c < 4; ++c) {
        const double mean = samples ? sum[c] / static_cast<double>(samples) : 0.0;
        std::printf("  %c  max %d  mean %.4f\n", names[c], largest[c], mean);
        check(largest[c] <= maxLevels, std::string(1, names[c]) + ": largest difference " +
                                           std::to_string(largest[c]) + " within " + std::to_string(maxLevels));
        check(mean <= meanLevels, std::string(1, names[c]) + ": mean difference " + std::to_string(mean) +
                                      " within " + std::to_string(meanLevels));
    }
    std::printf("  pixels differing: %lld of %lld; largest difference on frame %d\n", differing, samples, worstFrame);
    check(samples > 0, "frames were compared");
    return wintest::summary();
}
