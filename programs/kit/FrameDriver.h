#pragma once
// Drives one instance frame by frame at host times the caller chooses, as
// the GL tests do: parameters go out at once (code 8) by name, each frame
// sends time (20) and beat (38) exactly as given, then code 17 with the
// output bound, and records what the call changed in the host's GL state and
// which GL errors it left. The output is RGBA32F by default, so a module's
// fractional and large values read back unclamped.
//
// `play` is the whole of one frame for a strict host (vesk-validate): the
// layer cleared first, parameters sent between the clock and code 17, a
// record sent exactly as given (also a null one), drawing state the host
// leaves set and an error it leaves queued; its report keeps the errors from
// before and after the call apart.
//
// Release with `stop` while the context is current; the destructor does it
// too, so a failed test assertion leaves no instance behind.

#include "programs/kit/HostValues.h"
#include "programs/kit/Module.h"
#include "programs/kit/OutputFramebuffer.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace hostkit {

// Index of the parameter with this name, or -1. FFGL names are fixed
// 16-byte fields, not always terminated.
int parameterIndex(const Module& module, const std::string& name);
// Index of an option label of an option parameter, or -1.
int optionIndex(const Module& module, int parameter, const std::string& label);

// A code 17 record over copies of the given inputs, as a host builds one
// each frame.
class FrameInputs {
public:
    explicit FrameInputs(std::vector<ffgl::TextureDescriptor> inputs);
    FrameInputs(const FrameInputs&) = delete;
    FrameInputs& operator=(const FrameInputs&) = delete;
    const ffgl::ProcessFrameRecord* record() const { return &built; }

private:
    std::vector<ffgl::TextureDescriptor> copies;
    std::vector<ffgl::TextureDescriptor*> pointers;
    ffgl::ProcessFrameRecord built{};
};

// How a host behaves around code 17 beyond binding its output.
struct HostConduct {
    // The output is filled with this colour before the frame (hosts clear
    // their layers); without one it keeps what it holds.
    std::optional<std::array<float, 4>> fill;
    // Drawing state the host leaves set: runs with the output bound, before
    // the state is captured.
    std::function<void()> leaveState;
    // Puts the host's own state back after the capture behind the call.
    std::function<void()> resetState;
    // GL_INVALID_ENUM is pending when code 17 starts, as a host that does not
    // check its own errors leaves it; the module must neither take it nor add to it.
    bool queueError = false;
};

// One frame as a host plays it.
struct HostFrame {
    // Sent as given with the output as its host framebuffer; null sends code
    // 17 with a null pointer.
    const ffgl::ProcessFrameRecord* record = nullptr;
    // Codes 20 and 38, when given.
    std::optional<HostClock> clock;
    // The parameter changes (code 8), after the clock.
    std::function<void()> sendParameters;
    HostConduct conduct;
};

// What one frame did.
struct FrameReport {
    Reply reply;
    std::string errorsBefore; // GL errors pending before the call: the caller's own
    std::string glErrors;     // GL errors pending after the call
    std::string hostQueued;   // the error the host had queued, which must still be there
    std::string stateChanges; // host state the call did not put back
};

class FrameDriver {
public:
    using Format = OutputFramebuffer::Format;

    // With `depthStencil` the output has a depth and stencil buffer, as the
    // layers of hosts that draw 3D scenes have.
    explicit FrameDriver(const Module& driven, Format outputFormat = Format::RGBA32F, bool depthStencil = false)
        : module(driven), format(outputFormat), withDepthStencil(depthStencil)
    {
    }
    ~FrameDriver() { stop(); }
    FrameDriver(const FrameDriver&) = delete;
    FrameDriver& operator=(const FrameDriver&) = delete;

    // Creates the output and instantiates (code 18) with its size.
    bool start(int width, int height, std::string& error);
    // De-instantiates (code 19) and releases the output.
    void stop();
    // Forgets the instance without de-instantiating it (the caller did, or
    // another context owns it); the output stays until `stop`, which must run
    // with the output's own context current.
    void abandon() { handle = nullptr; }
    void* instance() const { return handle; }
    const Module& driven() const { return module; }
    int width() const { return output.width(); }
    int height() const { return output.height(); }

    // Code 8 by name, with a value in the parameter's own range (an option's
    // index); false when the name is unknown or the module rejects it.
    bool set(const std::string& name, float value);
    // Code 8 for an option parameter by its label.
    bool setOption(const std::string& name, const std::string& label);
    // Code 8 for a text parameter, and its text as code 9 reads it.
    bool setText(const std::string& name, const std::string& text);
    std::string text(const std::string& name) const;

    Reply frame(const std::vector<ffgl::TextureDescriptor>& inputs, double seconds, float barPhase = 0.0f,
                float bpm = 120.0f);
    // Code 17 with a record as given (the output framebuffer is filled in),
    // for malformed frames.
    Reply frameRecord(const ffgl::ProcessFrameRecord& record);
    const FrameReport& play(const HostFrame& frame);

    // New output size: a new output of that size and code 23.
    Reply resize(int width, int height, std::string& error);

    // The last frame's report; what it changed in the GL state and the GL
    // errors around it (before and after the call), empty when none.
    const FrameReport& lastFrame() const { return report; }
    const std::string& stateChanges() const { return report.stateChanges; }
    std::string glErrors() const;

    void clear(const std::array<float, 4>& colour) const;
    const OutputFramebuffer& framebuffer() const { return output; }
    // RGBA, bottom row first (0..1 for RGBA8).
    std::vector<float> readFloat() const { return output.readFloat(); }
    std::array<float, 4> readPixel(int x, int y) const { return output.readFloatPixel(x, y); }

private:
    const Module& module;
    Format format;
    bool withDepthStencil;
    void* handle = nullptr;
    OutputFramebuffer output;
    FrameReport report;
};

} // namespace hostkit
