/*
 * Draws small test pictures on the CPU into 8-bit premultiplied RGBA images and wraps the host
 * kit's frame driver as a float host for the probe and physics tests. Every picture value goes
 * through one helper that clamps to 0..1 and rounds to a byte. The block picture is built on top
 * of the grey picture and then overwrites a rectangle. The host must be started before set or
 * frame can succeed. Each frame uploads the picture, runs one frame at a fixed 120 bpm with the
 * bar phase taken from the host time, and gathers any failure, GL state change or GL error into
 * one problems string.
 */
#include "SyntheticInput.h"

#include "programs/kit/HostValues.h"
#include "FrameworkTestSupport.h"
#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vesktest {

namespace {

// The value is clamped before scaling, so anything out of range gives 0 or 255. lround rounds
// halves up here, so 0.9 becomes 229.5 and then 230.
std::uint8_t toByte(float value) { return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

} // namespace

hostkit::RGBAImage discPicture(int width, int height, const std::vector<Disc>& discs)
{
    hostkit::RGBAImage image(width, height);
    const float h = static_cast<float>(height);
    for (const Disc& disc : discs) {
        // The centre's x is scaled by the width, but its y and the radius are scaled by the
        // height, so a disc stays round on a wide picture. On a 96 x 16 picture, a radius of 0.2
        // is 3.2 pixels.
        const float cx = disc.centreU * static_cast<float>(width);
        const float cy = disc.centreV * h;
        const float radius = disc.radius * h;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const float dx = static_cast<float>(x) + 0.5f - cx;
                const float dy = static_cast<float>(y) + 0.5f - cy;
                // One pixel of antialiasing, as a keyer's soft matte would give.
                const float alpha = std::clamp(radius - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.0f, 1.0f);
                // Each later disc overwrites the pixels it covers; discs are not composited over
                // one another.
                if (alpha <= 0.0f)
                    continue;
                // A blotchy pattern in the disc's own frame, with periods of
                // a few field texels, so it moves with the disc.
                const float sx = dx / h * 40.0f;
                const float sy = dy / h * 40.0f;
                const float pattern = 0.5f + 0.2f * std::sin(sx) * std::sin(sy * 1.3f) + 0.15f * std::sin(sx * 0.45f + sy * 0.7f);
                std::uint8_t* p = image.at(x, y);
                // Colour is multiplied by alpha, so each channel stays at or below the alpha byte.
                p[0] = toByte(pattern * 0.95f * alpha);
                p[1] = toByte(pattern * 0.8f * alpha);
                p[2] = toByte(pattern * 0.65f * alpha);
                p[3] = toByte(alpha);
            }
        }
    }
    return image;
}

hostkit::RGBAImage greyPicture(int width, int height, float grey)
{
    hostkit::RGBAImage image(width, height);
    const std::uint8_t level = toByte(grey);
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i] = image.pixels[i + 1] = image.pixels[i + 2] = level;
        image.pixels[i + 3] = 255;
    }
    return image;
}

hostkit::RGBAImage blockPicture(int width, int height, int x0, int y0, int x1, int y1)
{
    // The dark grey level 0.1 rounds to 26 and the bright 0.9 to 230. Alpha stays 255 everywhere.
    hostkit::RGBAImage image = greyPicture(width, height, 0.1f);
    // The rectangle is clipped to the picture, and an empty or reversed range draws nothing.
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
            std::uint8_t* p = image.at(x, y);
            p[0] = p[1] = p[2] = toByte(0.9f);
        }
    }
    return image;
}

hostkit::Module& probeModule() { return fwtest::probeModule(); }

hostkit::Module& gooModule() { return veskGoo(); }

std::array<float, 4> FloatImage::atUv(float u, float v) const
{
    // uv is truncated to a pixel index and clamped, so u = 1 maps to the last column. At width 4,
    // u = 0.6 gives column 2.
    const int x = std::clamp(static_cast<int>(u * static_cast<float>(width)), 0, width - 1);
    const int y = std::clamp(static_cast<int>(v * static_cast<float>(height)), 0, height - 1);
    const float* p = at(x, y);
    return {p[0], p[1], p[2], p[3]};
}

float FloatImage::maxAbs(int channel) const
{
    float largest = 0.0f;
    // Starts at the channel and steps by 4, so channel must be 0..3. An empty image gives 0.
    for (size_t i = static_cast<size_t>(channel); i < values.size(); i += 4)
        largest = std::max(largest, std::fabs(values[i]));
    return largest;
}

void FloatHost::stop()
{
    driver.stop();
    input.release();
}

bool FloatHost::set(const std::string& name, float value)
{
    // A missing instance or unknown name records a gtest failure without ending the test, then
    // returns false.
    if (!driver.instance() || parameterIndex(driver.driven(), name) < 0) {
        ADD_FAILURE() << "FloatHost: no parameter " << name;
        return false;
    }
    return driver.set(name, value);
}

bool FloatHost::frame(const hostkit::RGBAImage& picture, double hostSeconds)
{
    // Problems are cleared on every frame, so they describe only the latest call. An error left
    // empty means there was no instance.
    lastProblems.clear();
    std::string error;
    if (!driver.instance() || !input.upload(picture, error)) {
        lastProblems = error.empty() ? "no instance" : error;
        return false;
    }
    const bool processed =
        driver.frame({input.descriptor()}, hostSeconds, hostkit::barPhase(hostSeconds, 120.0f), 120.0f).succeeded();
    if (!processed)
        lastProblems += "process frame failed; ";
    if (!driver.stateChanges().empty())
        lastProblems += "GL state changed: " + driver.stateChanges() + "; ";
    if (!driver.glErrors().empty())
        lastProblems += "GL errors: " + driver.glErrors();
    // A frame succeeds only when nothing was added to the problems.
    return lastProblems.empty();
}

FloatImage FloatHost::read() const
{
    FloatImage image;
    image.width = driver.width();
    image.height = driver.height();
    image.values = driver.readFloat();
    return image;
}

} // namespace vesktest
