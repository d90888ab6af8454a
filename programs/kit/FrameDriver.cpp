#include "programs/kit/FrameDriver.h"

#include "programs/kit/GLStateSnapshot.h"
#include "programs/kit/SavedBindings.h"

#include "gltoolkit/GL.h"

#include <cstring>

namespace hostkit {

using namespace ffgl;

int parameterIndex(const Module& module, const std::string& name)
{
    const FFUInt32 count = module.parameterCount().asUInt();
    for (FFUInt32 i = 0; i < count && i < 1000; ++i) {
        const char* text = module.parameterName(i).asText();
        if (text && std::string(text, strnlen(text, 16)) == name)
            return static_cast<int>(i);
    }
    return -1;
}

int optionIndex(const Module& module, int parameter, const std::string& label)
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

bool FrameDriver::start(int width, int height, std::string& error)
{
    stop();
    if (!output.create(width, height, error, format))
        return false;
    const Reply reply =
        module.instantiate(ViewportRecord{0, 0, static_cast<FFUInt32>(width), static_cast<FFUInt32>(height)});
    if (reply.failed()) {
        error = "instantiate failed";
        output.release();
        return false;
    }
    handle = reply.asPointer();
    return true;
}

void FrameDriver::stop()
{
    if (handle)
        module.deinstantiate(handle);
    handle = nullptr;
    output.release();
}

bool FrameDriver::set(const std::string& name, float value)
{
    const int index = parameterIndex(module, name);
    return index >= 0 && handle && module.setFloat(handle, static_cast<FFUInt32>(index), value).succeeded();
}

bool FrameDriver::setOption(const std::string& name, const std::string& label)
{
    const int option = optionIndex(module, parameterIndex(module, name), label);
    return option >= 0 && set(name, static_cast<float>(option));
}

bool FrameDriver::setText(const std::string& name, const std::string& text)
{
    const int index = parameterIndex(module, name);
    return index >= 0 && handle && module.setText(handle, static_cast<FFUInt32>(index), text.c_str()).succeeded();
}

std::string FrameDriver::text(const std::string& name) const
{
    const int index = parameterIndex(module, name);
    const char* value =
        index >= 0 && handle ? module.getParameter(handle, static_cast<FFUInt32>(index)).asText() : nullptr;
    return value ? value : "";
}

Reply FrameDriver::frame(const std::vector<TextureDescriptor>& inputs, double seconds, float barPhase, float bpm)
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

Reply FrameDriver::frameRecord(const ProcessFrameRecord& record)
{
    changes.clear();
    errors.clear();
    if (!handle)
        return Reply{};
    if (const std::string before = takeGLErrors(); !before.empty())
        errors = "before the frame: " + before + "; ";
    SavedBindings saved;
    glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer());
    glViewport(0, 0, output.width(), output.height());
    const GLStateSnapshot before = GLStateSnapshot::capture();
    ProcessFrameRecord sent = record;
    sent.HostFBO = output.framebuffer();
    const Reply reply = module.processFrame(handle, sent);
    const GLStateSnapshot after = GLStateSnapshot::capture();
    if (const std::string during = takeGLErrors(); !during.empty())
        errors += "after the frame: " + during;
    changes = before.differences(after);
    return reply;
}

Reply FrameDriver::resize(int width, int height, std::string& error)
{
    if (!handle || !output.create(width, height, error, format))
        return Reply{};
    return module.resize(handle, ViewportRecord{0, 0, static_cast<FFUInt32>(width), static_cast<FFUInt32>(height)});
}

void FrameDriver::clear(const std::array<float, 4>& colour) const
{
    output.clear(colour[0], colour[1], colour[2], colour[3]);
}

} // namespace hostkit
