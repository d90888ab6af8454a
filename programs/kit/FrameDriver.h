#pragma once
// Drives one instance frame by frame at host times the caller chooses, as
// the GL tests do: parameters go out at once (code 8) by name, each frame
// sends time (20) and beat (38) exactly as given, then code 17 with the
// output bound, and records what the call changed in the host's GL state and
// which GL errors it left. The output is RGBA32F by default, so a module's
// fractional and large values read back unclamped.
//
// Release with `stop` while the context is current; the destructor does it
// too, so a failed test assertion leaves no instance behind.

#include "programs/kit/Module.h"
#include "programs/kit/OutputFramebuffer.h"

#include <array>
#include <string>
#include <vector>

namespace hostkit {

// Index of the parameter with this name, or -1. FFGL names are fixed
// 16-byte fields, not always terminated.
int parameterIndex(const Module& module, const std::string& name);
// Index of an option label of an option parameter, or -1.
int optionIndex(const Module& module, int parameter, const std::string& label);

class FrameDriver {
public:
    using Format = OutputFramebuffer::Format;

    explicit FrameDriver(const Module& driven, Format outputFormat = Format::RGBA32F)
        : module(driven), format(outputFormat)
    {
    }
    ~FrameDriver() { stop(); }
    FrameDriver(const FrameDriver&) = delete;
    FrameDriver& operator=(const FrameDriver&) = delete;

    // Creates the output and instantiates (code 18) with its size.
    bool start(int width, int height, std::string& error);
    // De-instantiates (code 19) and releases the output.
    void stop();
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

    // New output size: a new output of that size and code 23.
    Reply resize(int width, int height, std::string& error);

    // What the last frame changed in the GL state and the GL errors around
    // it; empty when none.
    const std::string& stateChanges() const { return changes; }
    const std::string& glErrors() const { return errors; }

    void clear(const std::array<float, 4>& colour) const;
    const OutputFramebuffer& framebuffer() const { return output; }
    // RGBA, bottom row first (0..1 for RGBA8).
    std::vector<float> readFloat() const { return output.readFloat(); }
    std::array<float, 4> readPixel(int x, int y) const { return output.readFloatPixel(x, y); }

private:
    const Module& module;
    Format format;
    void* handle = nullptr;
    OutputFramebuffer output;
    std::string changes;
    std::string errors;
};

} // namespace hostkit
