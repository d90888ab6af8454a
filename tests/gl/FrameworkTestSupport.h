#pragma once
// Shared pieces of the frame-pipeline, mask-field and slime tests: a host
// that drives one instance into an output of a chosen format (RGBA32F lets
// the probe module's fractional and large values read back unclamped) with a
// clock the test sets frame by frame, parameter look-up by name, synthetic
// pictures and image dumps for failures.

#include "tools/hostkit/Image.h"
#include "tools/hostkit/Module.h"
#include "tools/hostkit/OutputFramebuffer.h"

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

// Index of the parameter with this exact name, or -1.
int parameterIndex(const hostkit::Module& module, const std::string& name);
// Index of an option label of an option parameter, or -1.
int optionIndex(const hostkit::Module& module, int parameter, const std::string& label);

// One instance drawing into an output framebuffer the driver owns. Each frame
// sends time (code 20) and beat (38) exactly as given, then code 17 with the
// output bound, and records what the call changed in the GL state and which
// GL errors it left. Release with `stop` while the context is current.
class Driver {
public:
    enum class Format { RGBA8, RGBA32F };

    explicit Driver(const hostkit::Module& driven, Format outputFormat = Format::RGBA32F)
        : module(driven), format(outputFormat)
    {
    }
    ~Driver() = default;
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    bool start(int width, int height, std::string& error);
    void stop();
    void* instance() const { return handle; }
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

    hostkit::Reply frame(const std::vector<ffgl::TextureDescriptor>& inputs, double seconds, float barPhase = 0.0f,
                         float bpm = 120.0f);
    // Code 17 with a record as given, for malformed frames.
    hostkit::Reply frameRecord(const ffgl::ProcessFrameRecord& record);

    // New output size: a new output of that size and code 23.
    hostkit::Reply resize(int width, int height, std::string& error);

    const std::string& stateChanges() const { return changes; }
    const std::string& glErrors() const { return errors; }

    void clear(const Pixel& colour) const;
    FloatImage read() const;
    Pixel readPixel(int x, int y) const;

private:
    bool createOutput(int width, int height, std::string& error);
    void releaseOutput();

    const hostkit::Module& module;
    Format format;
    void* handle = nullptr;
    hostkit::OutputFramebuffer output;
    std::string changes;
    std::string errors;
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

} // namespace fwtest
