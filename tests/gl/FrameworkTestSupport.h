#pragma once
// Shared pieces of the frame-pipeline, mask-field and slime tests: the host
// kit's frame-by-frame driver with float read-backs, synthetic pictures,
// image dumps for failures and the framework's test modules.

#include "programs/kit/FrameDriver.h"
#include "programs/kit/Image.h"
#include "programs/kit/InputTexture.h"
#include "programs/kit/Module.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace fwtest {

using Pixel = std::array<float, 4>;

// A read-back picture, rows bottom-up, components as floats (0..1 for RGBA8).
struct FloatImage {
    int width = 0;
    int height = 0;
    std::vector<float> values;

    Pixel at(int x, int y) const;
};

using hostkit::optionIndex;
using hostkit::parameterIndex;

// The host kit's frame-by-frame driver, read back as a FloatImage.
class Driver : public hostkit::FrameDriver {
public:
    using FrameDriver::FrameDriver;

    FloatImage read() const;
};

// Synthetic premultiplied pictures.
// An opaque disc of `colour` over transparent black; centre in pixels,
// radius in pixels, hard edge (pixel centres inside are opaque).
hostkit::RGBAImage discPicture(int width, int height, float centreX, float centreY, float radius,
                               const std::array<float, 3>& colour);
// The whole picture one premultiplied colour.
hostkit::RGBAImage flatPicture(int width, int height, const Pixel& colour);

// Writes a picture under the test output folder (values clamped to 0..1)
// and returns its path.
std::string saveImage(const std::string& fileName, const FloatImage& image);
// |a - b| per component, for a difference image next to the actual one.
FloatImage difference(const FloatImage& a, const FloatImage& b);

} // namespace fwtest

namespace fwtest {

// The framework probe module, loaded once for the whole run.
hostkit::Module& probeModule();
// The effect-memory test module (echoes, pre-pass, memory), loaded once.
hostkit::Module& memoryModule();

// One probe instance with a 160 x 90 float output, shown one picture at a
// time and run at 60 fps; every frame must leave the host's GL state as it
// was and raise no GL error.
class ProbeTest : public testing::Test {
protected:
    static constexpr int kW = 160;
    static constexpr int kH = 90;

    void SetUp() override;
    void TearDown() override;

    void show(const hostkit::RGBAImage& picture);
    // Renders `count` frames and returns the last output.
    FloatImage run(int count);

    Driver host{probeModule()};
    hostkit::InputTexture input;
    double clock = 0.0;
};

} // namespace fwtest
