#include "programs/kit/Host.h"

#include "programs/kit/HostValues.h"

#include "gltoolkit/GL.h"

#include <cmath>
#include <cstdio>

namespace hostkit {

using namespace ffgl;

namespace {


} // namespace

bool Host::start(int width, int height, std::string& error, OutputFramebuffer::Format format)
{
    stop();
    outFormat = format;
    if (!out.create(width, height, error, format))
        return false;
    const Reply reply = module.instantiate(out.viewport());
    if (reply.failed()) {
        error = "Host: instantiate failed";
        out.release();
        return false;
    }
    handle = reply.asPointer();
    seconds = 0.0;
    return true;
}

void Host::stop()
{
    if (handle)
        module.deinstantiate(handle);
    handle = nullptr;
    pending.clear();
    out.release();
}

float Host::barPhase() const { return hostkit::barPhase(seconds, beatsPerMinute); }

void Host::setParameter(FFUInt32 index, float value) { pending.push_back({index, false, value, std::string()}); }

void Host::setText(FFUInt32 index, std::string text) { pending.push_back({index, true, 0.0f, std::move(text)}); }

Reply Host::frame(const std::vector<TextureDescriptor>& inputs, double frameSeconds)
{
    stateChanges.clear();
    rejected.clear();
    glErrors.clear();
    if (!handle)
        return Reply{};
    if (const std::string before = takeGLErrors(); !before.empty())
        glErrors = "before the frame: " + before + "; ";

    module.setTime(handle, seconds);
    module.setBeat(handle, beatsPerMinute, barPhase());
    for (const PendingValue& p : pending) {
        const Reply reply = p.isText ? module.setText(handle, p.index, p.text.c_str())
                                     : module.setFloat(handle, p.index, p.value);
        if (reply.failed())
            rejected.push_back(p.index);
    }
    pending.clear();

    GLint previousDraw = 0, previousRead = 0, previousViewport[4] = {};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glGetIntegerv(GL_VIEWPORT, previousViewport);
    glBindFramebuffer(GL_FRAMEBUFFER, out.framebuffer());
    glViewport(0, 0, out.width(), out.height());

    const GLStateSnapshot before = GLStateSnapshot::capture();
    const Reply reply = module.processFrame(handle, inputs, out.framebuffer());
    const GLStateSnapshot after = GLStateSnapshot::capture();
    if (const std::string during = takeGLErrors(); !during.empty())
        glErrors += "after the frame: " + during;
    stateChanges = before.differences(after);

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    glViewport(previousViewport[0], previousViewport[1], previousViewport[2], previousViewport[3]);
    seconds += frameSeconds;
    return reply;
}

Reply Host::resize(int width, int height, std::string& error)
{
    if (!handle)
        return Reply{};
    if (!out.create(width, height, error, outFormat))
        return Reply{};
    return module.resize(handle, out.viewport());
}

} // namespace hostkit
