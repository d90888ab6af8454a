/*
 * Implements Host on top of a FrameDriver: start creates the driver and output, and frame sends
 * the queued parameter values through a callback the driver calls during play, then keeps the
 * driver's GL errors and state changes. The clock starts at 0 and moves on after each frame, so
 * frame n is sent the time of the frames before it, e.g. 0 then 1/60 s at the default step.
 */
#include "programs/kit/Host.h"

#include "programs/kit/HostValues.h"

#include <cmath>
#include <cstdio>

namespace hostkit {

using namespace ffgl;

bool Host::start(int width, int height, std::string& error, OutputFramebuffer::Format format)
{
    // Starting again releases any earlier instance and drops values queued for it.
    stop();
    driver = std::make_unique<FrameDriver>(module, format);
    if (!driver->start(width, height, error)) {
        error = "Host: " + error;
        driver.reset();
        return false;
    }
    seconds = 0.0;
    return true;
}

void Host::stop()
{
    driver.reset();
    pending.clear();
}

const OutputFramebuffer& Host::output() const
{
    // Before start there is no driver, so an empty framebuffer with static lifetime is returned
    // instead.
    static const OutputFramebuffer none;
    return driver ? driver->framebuffer() : none;
}

float Host::barPhase() const { return hostkit::barPhase(seconds, beatsPerMinute); }

void Host::setParameter(FFUInt32 index, float value) { pending.push_back({index, false, value, std::string()}); }

void Host::setText(FFUInt32 index, std::string text) { pending.push_back({index, true, 0.0f, std::move(text)}); }

Reply Host::frame(const std::vector<TextureDescriptor>& inputs, double frameSeconds)
{
    // Cleared before the early return so results from an earlier frame are never reported for this
    // one.
    stateChanges.clear();
    rejected.clear();
    glErrors.clear();
    if (!instance())
        return Reply{};
    void* handle = instance();
    const FrameInputs sent(inputs);
    HostFrame frame;
    frame.record = sent.record();
    frame.clock = HostClock{seconds, beatsPerMinute, barPhase()};
    // Captures by reference and runs inside play, while `pending`, `handle` and `rejected` are
    // still alive.
    frame.sendParameters = [&] {
        for (const PendingValue& p : pending) {
            const Reply reply = p.isText ? module.setText(handle, p.index, p.text.c_str())
                                         : module.setFloat(handle, p.index, p.value);
            if (reply.failed())
                rejected.push_back(p.index);
        }
    };
    const Reply reply = driver->play(frame).reply;
    pending.clear();
    glErrors = driver->glErrors();
    stateChanges = driver->stateChanges();
    seconds += frameSeconds;
    return reply;
}

Reply Host::resize(int width, int height, std::string& error)
{
    if (!instance())
        return Reply{};
    return driver->resize(width, height, error);
}

} // namespace hostkit
