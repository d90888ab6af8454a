#include "programs/validate/Frames.h"

#include "programs/kit/HostValues.h"
#include "testinput/TestInput.h"
#include "programs/kit/GLStateSnapshot.h"

#include "gltoolkit/GL.h"

#include <cmath>
#include <cstdio>

namespace validate {

using namespace ffgl;

FrameClock FrameClock::steady(long frame, double fps)
{
    FrameClock clock;
    clock.time = static_cast<double>(frame) / fps;
    clock.barPhase = hostkit::barPhase(clock.time, 120.0f);
    return clock;
}

bool InputClip::update(int width, int height, double seconds, std::string& error, bool opaque)
{
    static const testinput::PerformerClip clip(testinput::PerformerMotion::Walk);
    image.width = width;
    image.height = height;
    image.pixels = clip.frame(width, height, seconds);
    if (opaque && image.pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        // The premultiplied performer over a diagonal colour ramp.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint8_t* p = image.at(x, y);
                const int keep = 255 - p[3];
                const int backdrop[3] = {40 + 160 * x / width, 40 + 160 * y / height, 120};
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<std::uint8_t>(p[c] + (backdrop[c] * keep + 127) / 255);
                p[3] = 255;
            }
    }
    return texture.upload(image, error);
}

bool Driver::start(int width, int height, std::string& error, hostkit::OutputFramebuffer::Format format,
                   bool depthStencil)
{
    stop();
    outputFormat = format;
    withDepthStencil = depthStencil;
    if (!out.create(width, height, error, format, depthStencil))
        return false;
    const hostkit::Reply reply = module.instantiate(out.viewport());
    if (reply.failed() || reply.asPointer() == nullptr) {
        error = "instantiate (code 18) failed at " + std::to_string(width) + "x" + std::to_string(height);
        out.release();
        return false;
    }
    handle = reply.asPointer();
    return true;
}

void Driver::stop()
{
    if (handle)
        module.deinstantiate(handle);
    handle = nullptr;
    out.release();
}

void Driver::abandon() { handle = nullptr; }

bool Driver::resize(int width, int height, std::string& error)
{
    if (!out.create(width, height, error, outputFormat, withDepthStencil))
        return false;
    if (module.resize(handle, out.viewport()).failed()) {
        error = "resize (code 23) failed at " + std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    return true;
}

FrameOutcome Driver::frame(const std::vector<ParamValue>& changes, const FrameClock& clock,
                           const ProcessFrameRecord* record, const std::function<void()>& hostSetup,
                           const std::function<void()>& hostReset)
{
    FrameOutcome outcome;
    outcome.errorsBefore = hostkit::takeGLErrors();
    out.clear(fill[0], fill[1], fill[2], fill[3]);

    double seconds = clock.time;
    module.setTime(handle, seconds);
    module.setBeat(handle, clock.bpm, clock.barPhase);
    for (const ParamValue& value : changes)
        send(module, handle, value);

    GLint previousDraw = 0, previousRead = 0, previousViewport[4] = {};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glGetIntegerv(GL_VIEWPORT, previousViewport);
    glBindFramebuffer(GL_FRAMEBUFFER, out.framebuffer());
    glViewport(0, 0, out.width(), out.height());
    if (hostSetup)
        hostSetup();
    if (const std::string setupErrors = hostkit::takeGLErrors(); !setupErrors.empty())
        outcome.errorsBefore += (outcome.errorsBefore.empty() ? "" : " ") + setupErrors;

    const hostkit::GLStateSnapshot stateBefore = hostkit::GLStateSnapshot::capture();
    if (queueHostError) {
        glEnable(GL_NONE); // GL_INVALID_ENUM, and no state changes
        outcome.hostQueued = "0x0500";
        queueHostError = false;
    }
    if (record) {
        ProcessFrameRecord copy = *record;
        copy.HostFBO = out.framebuffer();
        outcome.reply = module.processFrame(handle, copy);
    } else {
        outcome.reply = module.call(FF_PROCESS_OPENGL, 0, handle);
    }
    const hostkit::GLStateSnapshot stateAfter = hostkit::GLStateSnapshot::capture();
    outcome.glErrors = hostkit::takeGLErrors();
    outcome.stateChanges = stateBefore.differences(stateAfter);

    if (hostReset)
        hostReset();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    glViewport(previousViewport[0], previousViewport[1], previousViewport[2], previousViewport[3]);
    return outcome;
}

FrameOutcome Driver::frame(const std::vector<ParamValue>& changes, const FrameClock& clock,
                           const TextureDescriptor& input)
{
    TextureDescriptor copy = input;
    TextureDescriptor* inputs[1] = {&copy};
    const ProcessFrameRecord record{1, inputs, 0};
    return frame(changes, clock, &record);
}

namespace {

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
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]) || !std::isfinite(v[3])) {
            ++result.nonFinite;
            bad = true;
        } else {
            if (v[3] < -kSlack || v[3] > 1.0f + kSlack) {
                ++result.alphaOutOfRange;
                bad = true;
            }
            for (int c = 0; c < 3; ++c) {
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
        if (std::isfinite(a[i]) && std::isfinite(b[i]))
            d = std::fabs(static_cast<double>(a[i]) - static_cast<double>(b[i]));
        else if (!(std::isnan(a[i]) && std::isnan(b[i])) && a[i] != b[i])
            d = 1e30; // a non-finite value on one side only
        if (d > result.maxAbs) {
            if (result.firstDifference.empty() || d > 0.1)
                result.firstDifference = "at " + pixelText(a, width, i) + " vs " + pixelText(b, width, i);
            result.maxAbs = d;
        }
        if (d > 0.1)
            ++result.over01;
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
