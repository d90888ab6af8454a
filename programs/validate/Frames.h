#pragma once
// Driving one instance through frames the way a host does, with everything a
// frame can be checked for: code 17's reply, GL errors left behind, every
// piece of host state it changed, and the picture it drew.

#include "programs/kit/InputTexture.h"
#include "programs/kit/Module.h"
#include "programs/kit/OutputFramebuffer.h"
#include "programs/validate/ParamTable.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace validate {

// The host's clock for one frame: time (code 20) and beat (code 38).
struct FrameClock {
    double time = 0.0;
    float bpm = 120.0f;
    float barPhase = 0.0f;

    // A steady host at `fps`: frame n's time and the 4/4 bar phase at 120 bpm.
    static FrameClock steady(long frame, double fps = 60.0);
};

// The host's input picture: the walking performer keyed over transparency,
// re-drawn for each frame's time. One texture serves every instance of a frame.
class InputClip {
public:
    // `opaque` lays the performer over an opaque backdrop, so every pixel of
    // the input shows something an effect should draw.
    bool update(int width, int height, double seconds, std::string& error, bool opaque = false);
    void release() { texture.release(); }
    ffgl::TextureDescriptor descriptor() const { return texture.descriptor(); }
    std::uint32_t name() const { return texture.texture(); }
    // The picture last uploaded, bottom row first.
    const hostkit::RGBAImage& picture() const { return image; }

private:
    hostkit::InputTexture texture;
    hostkit::RGBAImage image;
};

struct FrameOutcome {
    hostkit::Reply reply;
    std::string errorsBefore; // GL errors pending before the call: the validator's own
    std::string glErrors;     // GL errors pending after the call
    std::string hostQueued;   // the error the host had queued just before the call, which must still be there
    std::string stateChanges; // host state the call did not put back
};

// One instance and the output framebuffer its host binds for it.
class Driver {
public:
    explicit Driver(const hostkit::Module& driven) : module(driven) {}
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // Creates the output and instantiates (code 18) with its viewport.
    bool start(int width, int height, std::string& error,
               hostkit::OutputFramebuffer::Format format = hostkit::OutputFramebuffer::Format::RGBA32F,
               bool depthStencil = false);
    // De-instantiates (code 19) and releases the output; safe to call twice.
    void stop();
    // Forgets the instance without de-instantiating it (the caller already
    // did, or another context owns it); the output stays until `stop`, which
    // must run with the output's own context current.
    void abandon();
    void* instance() const { return handle; }
    const hostkit::OutputFramebuffer& output() const { return out; }

    // What the output holds before each frame: transparent black, as hosts
    // clear their layers, unless a scenario fills it with a sentinel colour.
    void setFill(const std::array<float, 4>& colour) { fill = colour; }
    // The next frame call finds GL_INVALID_ENUM in the error queue, as a host
    // that does not check its own errors leaves it; the module must neither
    // take it nor add to it.
    void queueHostErrorBeforeNextFrame() { queueHostError = true; }

    // New output size: recreates the output and sends code 23.
    bool resize(int width, int height, std::string& error);

    // The host's side of one frame: codes 20, 38, the changed parameters (8),
    // then, with the output bound and its viewport set, `hostSetup` (the host's
    // leftover drawing state), a state capture, code 17, another capture.
    // `hostReset` puts default state back before anything is read. The output
    // is filled with `setFill`'s colour (transparent black) first.
    // A null `record` sends code 17 with a null pointer. The record's host
    // framebuffer field is always set to the real output.
    FrameOutcome frame(const std::vector<ParamValue>& changes, const FrameClock& clock,
                       const ffgl::ProcessFrameRecord* record, const std::function<void()>& hostSetup = {},
                       const std::function<void()>& hostReset = {});
    // The usual frame: one input texture.
    FrameOutcome frame(const std::vector<ParamValue>& changes, const FrameClock& clock,
                       const ffgl::TextureDescriptor& input);

    std::vector<float> readOutput() const { return out.readFloat(); }

private:
    const hostkit::Module& module;
    hostkit::OutputFramebuffer out;
    void* handle = nullptr;
    hostkit::OutputFramebuffer::Format outputFormat = hostkit::OutputFramebuffer::Format::RGBA32F;
    bool withDepthStencil = false;
    std::array<float, 4> fill = {0.0f, 0.0f, 0.0f, 0.0f};
    bool queueHostError = false;
};

// What is wrong with an output picture as a premultiplied RGBA frame.
struct PictureCheck {
    long nonFinite = 0;
    long notPremultiplied = 0; // r, g or b above a, or below 0
    long alphaOutOfRange = 0;  // a outside 0..1
    std::string firstProblem;  // "pixel (x, y) = (r, g, b, a)"

    bool sound() const { return nonFinite == 0 && notPremultiplied == 0 && alphaOutOfRange == 0; }
    std::string summary() const;
};
PictureCheck checkPicture(const std::vector<float>& rgba, int width, int height);

struct PictureDifference {
    double maxAbs = 0.0;
    double meanAbs = 0.0;
    long over01 = 0; // channel values off by more than 0.1
    long valuesCompared = 0;
    std::string firstDifference;

    bool identical() const { return maxAbs == 0.0; }
    std::string summary() const;
};
// Non-finite values compare equal only to the same non-finite value.
PictureDifference comparePictures(const std::vector<float>& a, const std::vector<float>& b, int width, int height);

} // namespace validate
