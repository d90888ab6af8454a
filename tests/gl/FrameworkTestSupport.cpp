/*
 * Implements the shared test helpers: float read-backs of a driver's output, a probe fixture that
 * runs frames, synthetic pictures, image dumps and the loaded test modules. ProbeTest starts a 160
 * x 90 instance in SetUp, and `run` draws every frame from whatever picture `show` last uploaded,
 * advancing the clock by 1/60 s after each frame. Every frame is checked for success, GL state
 * changes and GL errors before the last output is read back. Pictures are built from float colours
 * through one clamping byte conversion.
 */
#include "FrameworkTestSupport.h"

#include "GLFixture.h"
#include "testinput/ImageIO.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace fwtest {

namespace {

// Clamps to 0..1 before rounding, e.g. 0.5 becomes 127.5 and rounds to 128, while 1.3 saturates at
// 255.
std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

} // namespace

Pixel FloatImage::at(int x, int y) const
{
    // Four floats per pixel, row by row: x = 2, y = 1 at width 160 starts at (160 + 2) * 4 = 648.
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {values[i], values[i + 1], values[i + 2], values[i + 3]};
}

FloatImage Driver::read() const
{
    FloatImage image;
    image.width = width();
    image.height = height();
    image.values = readFloat();
    return image;
}

void ProbeTest::SetUp()
{
    std::string error;
    ASSERT_TRUE(probeModule().loaded());
    ASSERT_TRUE(host.start(kW, kH, error)) << error;
}

void ProbeTest::TearDown()
{
    host.stop();
    input.release();
    EXPECT_TRUE(vesktest::glOk());
}

void ProbeTest::show(const hostkit::RGBAImage& picture)
{
    std::string error;
    ASSERT_TRUE(input.upload(picture, error)) << error;
}

FloatImage ProbeTest::run(int count)
{
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(host.frame({input.descriptor()}, clock).succeeded());
        EXPECT_EQ(host.stateChanges(), "");
        EXPECT_EQ(host.glErrors(), "");
        // The clock moves after the frame, so the first frame of a run uses the current clock
        // value.
        clock += 1.0 / 60.0;
    }
    return host.read();
}

hostkit::RGBAImage discPicture(int width, int height, float centreX, float centreY, float radius,
                               const std::array<float, 3>& colour)
{
    hostkit::RGBAImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Measured from pixel centres, so a pixel is opaque when its centre lies at or inside
            // the radius.
            const float dx = static_cast<float>(x) + 0.5f - centreX;
            const float dy = static_cast<float>(y) + 0.5f - centreY;
            if (dx * dx + dy * dy > radius * radius)
                continue;
            std::uint8_t* p = image.at(x, y);
            p[0] = toByte(colour[0]);
            p[1] = toByte(colour[1]);
            p[2] = toByte(colour[2]);
            p[3] = 255;
        }
    return image;
}

hostkit::RGBAImage flatPicture(int width, int height, const Pixel& colour)
{
    hostkit::RGBAImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                image.at(x, y)[c] = toByte(colour[static_cast<size_t>(c)]);
    return image;
}

std::string saveImage(const std::string& fileName, const FloatImage& image)
{
    std::vector<std::uint8_t> bytes(image.values.size());
    std::transform(image.values.begin(), image.values.end(), bytes.begin(), toByte);
    const std::string path = vesktest::outputPath(fileName);
    std::string error;
    // On a failed write the error text is returned in place of the path.
    if (!testinput::writePng(path, image.width, image.height, bytes.data(), error))
        return error;
    return path;
}

FloatImage difference(const FloatImage& a, const FloatImage& b)
{
    FloatImage d = a;
    // Only the overlap of the two arrays is differenced; past the end of `b`, `d` keeps `a`'s
    // values.
    for (size_t i = 0; i < d.values.size() && i < b.values.size(); ++i)
        d.values[i] = std::fabs(a.values[i] - b.values[i]);
    // Opaque, so the difference is visible in any viewer.
    for (size_t i = 3; i < d.values.size(); i += 4)
        d.values[i] = 1.0f;
    return d;
}

} // namespace fwtest

namespace fwtest {

hostkit::Module& probeModule()
{
    static hostkit::Module module;
    // A failed load is printed and retried on the next call, and the unloaded module is still
    // returned, so callers must check `loaded()`.
    if (!module.loaded()) {
        std::string error;
        if (!module.load(VESK_PROBE_MODULE_PATH, error))
            std::fprintf(stderr, "%s\n", error.c_str());
    }
    return module;
}

hostkit::Module& memoryModule()
{
    static hostkit::Module module;
    if (!module.loaded()) {
        std::string error;
        if (!module.load(VESK_MEMORY_MODULE_PATH, error))
            std::fprintf(stderr, "%s\n", error.c_str());
    }
    return module;
}

} // namespace fwtest
