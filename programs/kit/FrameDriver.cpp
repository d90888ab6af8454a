/*
 * Looks up parameters and option labels by name, owns one instance over an output framebuffer, and
 * plays frames as a host does. `start` creates the output and then instantiates with its viewport;
 * the setters and `play` need that instance, and `stop` or the destructor gives it back. Each name
 * lookup asks the module again, so nothing is cached between calls. `play` resets `report` and
 * fills it, and `lastFrame`, `stateChanges` and `glErrors` read it until the next frame.
 */
#include "programs/kit/FrameDriver.h"

#include "programs/kit/GLStateSnapshot.h"
#include "programs/kit/SavedBindings.h"

#include "gltoolkit/GL.h"

#include <cstring>
#include <utility>

namespace hostkit {

using namespace ffgl;

int parameterIndex(const Module& module, const std::string& name)
{
    const FFUInt32 count = module.parameterCount().asUInt();
    // The 1000 cap keeps a nonsensical count from running the lookup without bound. Names are
    // compared within 16 bytes, so a wanted name longer than 16 never matches.
    for (FFUInt32 i = 0; i < count && i < 1000; ++i) {
        const char* text = module.parameterName(i).asText();
        if (text && std::string(text, strnlen(text, 16)) == name)
            return static_cast<int>(i);
    }
    return -1;
}

int optionIndex(const Module& module, int parameter, const std::string& label)
{
    // A failed name lookup passes through as -1, which lets `setOption` chain the two lookups.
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
    // Stopping first lets `start` run again on a started driver. The output is made before code 18
    // because instantiation takes its viewport.
    stop();
    if (!output.create(width, height, error, format, withDepthStencil))
        return false;
    const Reply reply = module.instantiate(output.viewport());
    if (reply.failed() || reply.asPointer() == nullptr) {
        error = "instantiate (code 18) failed at " + std::to_string(width) + "x" + std::to_string(height);
        // A failed start leaves no output behind.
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
    // Clearing the handle keeps a second `stop`, or the destructor after one, from
    // de-instantiating twice.
    handle = nullptr;
    output.release();
}

bool FrameDriver::set(const std::string& name, float value)
{
    const int index = parameterIndex(module, name);
    // Lookup, then handle: without an instance nothing is sent.
    return index >= 0 && handle && module.setFloat(handle, static_cast<FFUInt32>(index), value).succeeded();
}

bool FrameDriver::setOption(const std::string& name, const std::string& label)
{
    const int option = optionIndex(module, parameterIndex(module, name), label);
    // The label's index goes out as a float, so a label at index 2 sends 2.0f, and `set` looks the
    // name up again.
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
    // An unknown name and a null text from the module both give "".
    return value ? value : "";
}

FrameInputs::FrameInputs(std::vector<TextureDescriptor> inputs) : copies(std::move(inputs))
{
    // `copies` is complete and never resized afterwards, so these addresses stay valid; the record
    // points into this object's own vectors, which is why copying is deleted.
    for (TextureDescriptor& input : copies)
        pointers.push_back(&input);
    // No inputs gives a count of 0 with a null array; HostFBO starts at 0 and `play` fills it in.
    built = ProcessFrameRecord{static_cast<FFUInt32>(pointers.size()), pointers.empty() ? nullptr : pointers.data(), 0};
}

Reply FrameDriver::frame(const std::vector<TextureDescriptor>& inputs, double seconds, float barPhase, float bpm)
{
    // `sent` must outlive `play`, since the frame record points into it.
    const FrameInputs sent(inputs);
    HostFrame frame;
    frame.record = sent.record();
    frame.clock = HostClock{seconds, bpm, barPhase};
    return play(frame).reply;
}

Reply FrameDriver::frameRecord(const ProcessFrameRecord& record)
{
    HostFrame frame;
    frame.record = &record;
    return play(frame).reply;
}

const FrameReport& FrameDriver::play(const HostFrame& frame)
{
    // The report is reset even without an instance, so a previous frame's report is never returned
    // as this one's.
    report = FrameReport{};
    if (!handle)
        return report;
    // Whatever is pending before code 17 (the caller's own, and below what
    // the clock, the parameters and the host's setup raised) is told apart
    // from what code 17 leaves.
    report.errorsBefore = takeGLErrors();
    const HostConduct& conduct = frame.conduct;
    if (conduct.fill)
        clear(*conduct.fill);
    if (frame.clock) {
        module.setTime(handle, frame.clock->seconds);
        module.setBeat(handle, frame.clock->bpm, frame.clock->barPhase);
    }
    if (frame.sendParameters)
        frame.sendParameters();

    SavedBindings saved;
    glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer());
    glViewport(0, 0, output.width(), output.height());
    if (conduct.leaveState)
        conduct.leaveState();
    // Errors raised by the clock, the parameters, the binding and `leaveState` are counted as
    // before the call.
    if (const std::string setup = takeGLErrors(); !setup.empty())
        report.errorsBefore += (report.errorsBefore.empty() ? "" : " ") + setup;

    // Capturing after the host's setup makes `leaveState`'s changes the baseline rather than
    // something the module did.
    const GLStateSnapshot before = GLStateSnapshot::capture();
    // Raised after both drains and the capture, so it is still pending when code 17 starts.
    if (conduct.queueError) {
        glEnable(GL_NONE); // GL_INVALID_ENUM, and no state changes
        report.hostQueued = "0x0500";
    }
    if (frame.record) {
        // The caller's record is copied so that overriding HostFBO leaves the original untouched.
        ProcessFrameRecord sent = *frame.record;
        sent.HostFBO = output.framebuffer();
        report.reply = module.processFrame(handle, sent);
    } else {
        report.reply = module.call(FF_PROCESS_OPENGL, 0, handle);
    }
    const GLStateSnapshot after = GLStateSnapshot::capture();
    report.glErrors = takeGLErrors();
    // This compares only the state captured just before and just after the call.
    report.stateChanges = before.differences(after);
    // Restoring after the report is complete keeps this reset out of `stateChanges`.
    if (conduct.resetState)
        conduct.resetState();
    return report;
}

std::string FrameDriver::glErrors() const
{
    std::string errors;
    // For example, "before the frame: X; after the frame: Y"; the parts appear only when their
    // errors exist.
    if (!report.errorsBefore.empty())
        errors = "before the frame: " + report.errorsBefore + "; ";
    if (!report.glErrors.empty())
        errors += "after the frame: " + report.glErrors;
    return errors;
}

Reply FrameDriver::resize(int width, int height, std::string& error)
{
    // Without an instance nothing is created. Otherwise the new output exists before code 23, and
    // it stays even if code 23 fails.
    if (!handle || !output.create(width, height, error, format, withDepthStencil))
        return Reply{};
    const Reply reply = module.resize(handle, output.viewport());
    if (reply.failed())
        error = "resize (code 23) failed at " + std::to_string(width) + "x" + std::to_string(height);
    return reply;
}

void FrameDriver::clear(const std::array<float, 4>& colour) const
{
    output.clear(colour[0], colour[1], colour[2], colour[3]);
}

} // namespace hostkit
