/*
 * Builds the input picture each frame starts from, runs one frame through the kit's driver, and
 * judges the pictures that come back. InputClip::update renders the shared performer clip at the
 * frame's size and time, can composite it over an opaque ramp, and uploads it. Its descriptor
 * feeds the texture overload of playFrame, which wraps it in a process-frame record and gives the
 * driver a HostFrame whose callback sends the parameter changes. checkPicture and comparePictures
 * work on RGBA float read-backs, and their summaries render the results.
 */
#include "programs/validate/Frames.h"

#include "testinput/TestInput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace validate {

using namespace ffgl;

bool InputClip::update(int width, int height, double seconds, std::string& error, bool opaque)
{
    // Built once, on the first call, and shared by every InputClip; each frame comes from it by
    // size and time alone.
    static const testinput::PerformerClip clip(testinput::PerformerMotion::Walk);
    image.width = width;
    image.height = height;
    image.pixels = clip.frame(width, height, seconds);
    // Compositing runs only when the clip returned exactly width × height × 4 bytes; any other
    // size is uploaded as it came.
    if (opaque && image.pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        // The premultiplied performer over a diagonal colour ramp.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint8_t* p = image.at(x, y);
                // The "over" operator on premultiplied bytes: keep is how much backdrop shows
                // through, and +127 rounds the division. A fully transparent pixel becomes the
                // backdrop itself, e.g. red 40 + 160 · x / width, which is 120 at the middle
                // column; with colour at most alpha and the backdrop at most 200, the sum stays
                // within 255.
                const int keep = 255 - p[3];
                const int backdrop[3] = {40 + 160 * x / width, 40 + 160 * y / height, 120};
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<std::uint8_t>(p[c] + (backdrop[c] * keep + 127) / 255);
                p[3] = 255;
            }
    }
    return texture.upload(image, error);
}

FrameReport playFrame(FrameDriver& driver, const std::vector<ParamValue>& changes,
                               const HostClock& clock, const ProcessFrameRecord* record,
                               hostkit::HostConduct conduct)
{
    if (!conduct.fill)
        conduct.fill = std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f};
    hostkit::HostFrame frame;
    frame.record = record;
    frame.clock = clock;
    // The lambda holds changes and driver by reference, so it is only usable while driver.play
    // runs; the replies from send are not kept.
    frame.sendParameters = [&] {
        for (const ParamValue& value : changes)
            send(driver.driven(), driver.instance(), value);
    };
    frame.conduct = std::move(conduct);
    return driver.play(frame);
}

FrameReport playFrame(FrameDriver& driver, const std::vector<ParamValue>& changes,
                               const HostClock& clock, const TextureDescriptor& input,
                               hostkit::HostConduct conduct)
{
    // inputs lives until the nested call returns, so the pointer from inputs.record() stays valid
    // for the whole frame.
    const hostkit::FrameInputs inputs({input});
    return playFrame(driver, changes, clock, inputs.record(), std::move(conduct));
}

namespace {

// offset indexes floats, so offset / 4 is the pixel, counted row by row: with width 10, offset 48
// is pixel 12, printed as (2, 1). An offset at any channel of a pixel names that pixel.
std::string pixelText(const std::vector<float>& rgba, int width, size_t offset)
{
    char text[160];
    const size_t pixel = offset / 4;
    std::snprintf(text, sizeof text, "pixel (%d, %d) = (%g, %g, %g, %g)", static_cast<int>(pixel % width),
                  static_cast<int>(pixel / width), static_cast<double>(rgba[pixel * 4]),
                  static_cast<double>(rgba[pixel * 4 + 1]), static_cast<double>(rgba[pixel * 4 + 2]),
                  static_cast<double>(rgba[pixel * 4 + 3]));
    return text;
}

} // namespace

PictureCheck checkPicture(const std::vector<float>& rgba, int width, int height)
{
    // Half of an 8-bit step: rounding in a module's last multiply is not a fault.
    constexpr float kSlack = 1.0f / 512.0f;
    PictureCheck result;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t p = 0; p < pixels && p * 4 + 3 < rgba.size(); ++p) {
        const float* v = &rgba[p * 4];
        bool bad = false;
        // A non-finite pixel is counted once and skips the range checks; otherwise one pixel can
        // count both as alpha out of range and as not premultiplied.
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]) || !std::isfinite(v[3])) {
            ++result.nonFinite;
            bad = true;
        } else {
            if (v[3] < -kSlack || v[3] > 1.0f + kSlack) {
                ++result.alphaOutOfRange;
                bad = true;
            }
            for (int c = 0; c < 3; ++c) {
                // With slack 1/512, alpha 0.5 allows colours up to about 0.50195, so 0.501 passes
                // and 0.503 fails. The break counts a pixel once however many channels fail.
                if (v[c] > v[3] + kSlack || v[c] < -kSlack) {
                    ++result.notPremultiplied;
                    bad = true;
                    break;
                }
            }
        }
        if (bad && result.firstProblem.empty())
            result.firstProblem = pixelText(rgba, width, p * 4);
    }
    return result;
}

std::string PictureCheck::summary() const
{
    return std::to_string(nonFinite) + " non-finite, " + std::to_string(notPremultiplied) + " not premultiplied, " +
           std::to_string(alphaOutOfRange) + " with alpha outside 0..1; first " + firstProblem;
}

PictureDifference comparePictures(const std::vector<float>& a, const std::vector<float>& b, int width, int height)
{
    PictureDifference result;
    const size_t count = std::min({a.size(), b.size(), static_cast<size_t>(width) * height * 4});
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) {
        double d = 0.0;
        // Both NaN, or the same infinity, count as equal; NaN against anything else, or +inf
        // against -inf, counts as 1e30.
        if (std::isfinite(a[i]) && std::isfinite(b[i]))
            d = std::fabs(static_cast<double>(a[i]) - static_cast<double>(b[i]));
        else if (!(std::isnan(a[i]) && std::isnan(b[i])) && a[i] != b[i])
            d = 1e30; // a non-finite value on one side only
        if (d > result.maxAbs) {
            // The text is set at the first nonzero difference and afterwards replaced only by
            // larger ones over 0.1: differences 0.01, 0.05, 0.3 leave it at the 0.3 one.
            if (result.firstDifference.empty() || d > 0.1)
                result.firstDifference = "at " + pixelText(a, width, i) + " vs " + pixelText(b, width, i);
            result.maxAbs = d;
        }
        if (d > 0.1)
            ++result.over01;
        // Clamping each term at 1 keeps a single 1e30 from swamping the mean.
        sum += std::min(d, 1.0);
    }
    result.valuesCompared = static_cast<long>(count);
    result.meanAbs = count ? sum / static_cast<double>(count) : 0.0;
    return result;
}

std::string PictureDifference::summary() const
{
    char text[128];
    std::snprintf(text, sizeof text, "max difference %.4g, mean %.4g, %ld of %ld values off by more than 0.1", maxAbs,
                  meanAbs, over01, valuesCompared);
    return std::string(text) + (firstDifference.empty() ? "" : "; largest " + firstDifference);
}

} // namespace validate
