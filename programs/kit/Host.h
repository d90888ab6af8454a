#pragma once
// Drives one instance the way FFGL hosts do each frame: set time (code 20),
// beat (38) and the parameters changed since the last frame (8), then bind
// the output framebuffer and call process frame (17). The clock advances by
// the frame duration; tempo and bar phase follow a simulated 4/4 clock.
//
// The instance and its output are a FrameDriver's, the kit's one driver of
// code 17; the host adds the clock, the tempo and the queued parameters.
// `stop` releases them while the context is still current; the destructor
// releases nothing, since the context or the module may be gone by then.

#include "programs/kit/FrameDriver.h"
#include "programs/kit/GLStateSnapshot.h"
#include "programs/kit/Module.h"
#include "programs/kit/OutputFramebuffer.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hostkit {

class Host {
public:
    explicit Host(const Module& driven) : module(driven) {}
    ~Host() { (void)driver.release(); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Creates the output of the given size and instantiates (code 18).
    bool start(int width, int height, std::string& error,
               OutputFramebuffer::Format format = OutputFramebuffer::Format::RGBA8);
    // De-instantiates (code 19) and releases the output.
    void stop();

    void* instance() const { return driver ? driver->instance() : nullptr; }
    const OutputFramebuffer& output() const;

    void setTempo(float bpm) { beatsPerMinute = bpm; }
    float tempo() const { return beatsPerMinute; }
    // The host time and bar phase the next frame will send.
    double time() const { return seconds; }
    float barPhase() const;

    // Queued and sent with the next frame, in the order given.
    void setParameter(ffgl::FFUInt32 index, float value);
    void setText(ffgl::FFUInt32 index, std::string text);

    // One frame into the output; returns the reply of code 17.
    Reply frame(const std::vector<ffgl::TextureDescriptor>& inputs, double frameSeconds = 1.0 / 60.0);

    // New output size: recreates the output and sends code 23.
    Reply resize(int width, int height, std::string& error);

    // What the last code 17 changed in the host's GL state (empty: nothing),
    // the GL errors pending after it, and the parameters whose code 8 failed.
    const std::string& lastStateChanges() const { return stateChanges; }
    const std::string& lastGLErrors() const { return glErrors; }
    const std::vector<ffgl::FFUInt32>& lastRejectedParameters() const { return rejected; }

private:
    struct PendingValue {
        ffgl::FFUInt32 index;
        bool isText;
        float value;
        std::string text;
    };

    const Module& module;
    std::unique_ptr<FrameDriver> driver;
    double seconds = 0.0;
    float beatsPerMinute = 120.0f;
    std::vector<PendingValue> pending;
    std::string stateChanges;
    std::string glErrors;
    std::vector<ffgl::FFUInt32> rejected;
};

} // namespace hostkit
