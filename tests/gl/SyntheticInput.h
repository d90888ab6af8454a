#pragma once
// Synthetic pictures drawn on the CPU for the motion and physics tests, and a
// host that drives one instance into a float (RGBA32F) output so the probe
// module's signed, fractional values read back exactly.

#include "programs/kit/FrameDriver.h"
#include "programs/kit/Image.h"
#include "programs/kit/InputTexture.h"
#include "programs/kit/Module.h"

#include <array>
#include <string>
#include <vector>

namespace vesktest {

// An opaque disc over transparency, premultiplied. Its inside carries a
// luminance pattern that moves with it, so optical flow has structure to
// track. Centre in uv; radius as a fraction of the picture height.
struct Disc {
    float centreU = 0.5f;
    float centreV = 0.5f;
    float radius = 0.2f;
};
hostkit::RGBAImage discPicture(int width, int height, const std::vector<Disc>& discs);

// An opaque picture of one grey level (0..1, rounded to 8 bits).
hostkit::RGBAImage greyPicture(int width, int height, float grey);

// An opaque dark picture with a bright rectangle [x0, x1) x [y0, y1) in pixels.
hostkit::RGBAImage blockPicture(int width, int height, int x0, int y0, int x1, int y1);

hostkit::Module& probeModule();
hostkit::Module& gooModule();

using hostkit::parameterIndex;

// What the probe module's "Probe" parameter selects.
enum class Probe {
    MaskField = 0,
    Physics = 1,
    Motion = 2,
    Reveal = 3,
    Clocks = 4,
    FrameSource = 5,
    Checker = 6,
    InertiaShift = 7,
    Flat = 8
};

struct FloatImage {
    int width = 0;
    int height = 0;
    std::vector<float> values; // RGBA, bottom row first

    const float* at(int x, int y) const { return &values[(static_cast<size_t>(y) * width + x) * 4]; }
    // The pixel whose centre is nearest to this uv.
    std::array<float, 4> atUv(float u, float v) const;
    // Largest absolute value of one channel over the whole picture.
    float maxAbs(int channel) const;
};

// Drives one instance frame by frame like an FFGL host (codes 20, 38, 8, 17)
// into its own RGBA32F framebuffer, at the host times the test chooses: the
// host kit's driver with the picture uploaded and the beat of 120 bpm in 4/4
// taken from the host time.
class FloatHost {
public:
    explicit FloatHost(const hostkit::Module& driven) : driver(driven) {}
    FloatHost(const FloatHost&) = delete;
    FloatHost& operator=(const FloatHost&) = delete;
    // A cleanup object: a failed assertion still leaves no instance behind.
    ~FloatHost() { stop(); }

    bool start(int width, int height, std::string& error) { return driver.start(width, height, error); }
    void stop();
    // New output size: recreates the output and sends code 23.
    bool resize(int width, int height, std::string& error) { return driver.resize(width, height, error).succeeded(); }

    // Sent at once (code 8) with the value in the parameter's own range.
    bool set(const std::string& name, float value);
    void set(Probe probe) { set("Probe", static_cast<float>(probe)); }

    // One frame at this host time; false when process frame failed, the GL
    // state changed or GL errors were raised (see `problems`).
    bool frame(const hostkit::RGBAImage& picture, double hostSeconds);
    const std::string& problems() const { return lastProblems; }

    FloatImage read() const;
    int width() const { return driver.width(); }
    int height() const { return driver.height(); }

private:
    hostkit::FrameDriver driver;
    hostkit::InputTexture input;
    std::string lastProblems;
};

} // namespace vesktest
