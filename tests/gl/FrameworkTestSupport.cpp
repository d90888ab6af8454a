#include "FrameworkTestSupport.h"

#include "GLFixture.h"
#include "testinput/ImageIO.h"
#include "tools/hostkit/GLStateSnapshot.h"
#include "tools/hostkit/SavedBindings.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace fwtest {

using namespace ffgl;
using hostkit::Reply;

namespace {

std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

} // namespace

Pixel FloatImage::at(int x, int y) const
{
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {values[i], values[i + 1], values[i + 2], values[i + 3]};
}

int parameterIndex(const hostkit::Module& module, const std::string& name)
{
    const FFUInt32 count = module.parameterCount().asUInt();
    for (FFUInt32 i = 0; i < count && i < 1000; ++i) {
        const char* text = module.parameterName(i).asText();
        if (text && name == text)
            return static_cast<int>(i);
    }
    return -1;
}

int optionIndex(const hostkit::Module& module, int parameter, const std::string& label)
{
    if (parameter < 0)
        return -1;
    const auto index = static_cast<FFUInt32>(parameter);
    const FFUInt32 count = module.elementCount(index).asUInt();
    for (FFUInt32 e = 0; e < count && e < 1000; ++e) {
        const char* text = module.elementName(index, e).asText();
        if (text && label == text)
            return static_cast<int>(e);
    }
    return -1;
}

bool Driver::createOutput(int width, int height, std::string& error)
{
    return output.create(width, height, error,
                         format == Format::RGBA32F ? hostkit::OutputFramebuffer::Format::RGBA32F
                                                   : hostkit::OutputFramebuffer::Format::RGBA8);
}

void Driver::releaseOutput() { output.release(); }

bool Driver::start(int width, int height, std::string& error)
{
    stop();
    if (!createOutput(width, height, error))
        return false;
    const Reply reply = module.instantiate(ViewportRecord{0, 0, static_cast<FFUInt32>(width),
                                                          static_cast<FFUInt32>(height)});
    if (reply.failed()) {
        error = "instantiate failed";
        releaseOutput();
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
    releaseOutput();
}

bool Driver::set(const std::string& name, float value)
{
    const int index = parameterIndex(module, name);
    return index >= 0 && handle && module.setFloat(handle, static_cast<FFUInt32>(index), value).succeeded();
}

bool Driver::setOption(const std::string& name, const std::string& label)
{
    const int option = optionIndex(module, parameterIndex(module, name), label);
    return option >= 0 && set(name, static_cast<float>(option));
}

bool Driver::setText(const std::string& name, const std::string& text)
{
    const int index = parameterIndex(module, name);
    return index >= 0 && handle && module.setText(handle, static_cast<FFUInt32>(index), text.c_str()).succeeded();
}

std::string Driver::text(const std::string& name) const
{
    const int index = parameterIndex(module, name);
    const char* value = index >= 0 && handle ? module.getParameter(handle, static_cast<FFUInt32>(index)).asText() : nullptr;
    return value ? value : "";
}

hostkit::Reply Driver::frame(const std::vector<TextureDescriptor>& inputs, double seconds, float barPhase, float bpm)
{
    std::vector<TextureDescriptor> copies = inputs;
    std::vector<TextureDescriptor*> pointers;
    for (TextureDescriptor& input : copies)
        pointers.push_back(&input);
    module.setTime(handle, seconds);
    module.setBeat(handle, bpm, barPhase);
    const ProcessFrameRecord record{static_cast<FFUInt32>(pointers.size()),
                                    pointers.empty() ? nullptr : pointers.data(), output.framebuffer()};
    return frameRecord(record);
}

hostkit::Reply Driver::frameRecord(const ProcessFrameRecord& record)
{
    changes.clear();
    errors.clear();
    if (!handle)
        return Reply{};
    if (const std::string before = hostkit::takeGLErrors(); !before.empty())
        errors = "before the frame: " + before + "; ";
    hostkit::SavedBindings saved;
    glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer());
    glViewport(0, 0, output.width(), output.height());
    const hostkit::GLStateSnapshot before = hostkit::GLStateSnapshot::capture();
    ProcessFrameRecord sent = record;
    sent.HostFBO = output.framebuffer();
    const Reply reply = module.processFrame(handle, sent);
    const hostkit::GLStateSnapshot after = hostkit::GLStateSnapshot::capture();
    if (const std::string during = hostkit::takeGLErrors(); !during.empty())
        errors += "after the frame: " + during;
    changes = before.differences(after);
    return reply;
}

hostkit::Reply Driver::resize(int width, int height, std::string& error)
{
    if (!handle || !createOutput(width, height, error))
        return Reply{};
    return module.resize(handle, ViewportRecord{0, 0, static_cast<FFUInt32>(width), static_cast<FFUInt32>(height)});
}

void Driver::clear(const Pixel& colour) const { output.clear(colour[0], colour[1], colour[2], colour[3]); }

FloatImage Driver::read() const
{
    FloatImage image;
    image.width = output.width();
    image.height = output.height();
    image.values = output.readFloat();
    return image;
}

Pixel Driver::readPixel(int x, int y) const { return output.readFloatPixel(x, y); }

hostkit::RGBAImage discPicture(int width, int height, float centreX, float centreY, float radius,
                               const std::array<float, 3>& colour)
{
    hostkit::RGBAImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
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
    if (!testinput::writePng(path, image.width, image.height, bytes.data(), error))
        return error;
    return path;
}

FloatImage difference(const FloatImage& a, const FloatImage& b)
{
    FloatImage d = a;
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
