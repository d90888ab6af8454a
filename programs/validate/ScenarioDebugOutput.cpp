// debug-output: what the GL driver itself says about the module's calls. The
// scenario makes a context with the debug flag, installs a message callback
// (synchronous, so each message arrives inside the call that caused it) and
// drives instances through the usual frames: the defaults, both parameter
// corners and random in-range sets, 8-bit and float outputs, a resize, and
// frames under the host's leftover drawing state all at once. A message of
// type error, undefined behaviour or deprecated behaviour raised inside one
// of the module's calls fails the scenario, naming the call and the frame,
// even when the module took the error back with glGetError. Performance
// messages and the rest are figures. Messages outside the module's calls are
// the validator's own and only counted.

#include "programs/validate/Checks.h"
#include "programs/validate/HostileStates.h"

#include "gltoolkit/GL.h"

#include <cstdio>

namespace validate {

namespace {

constexpr const char* kName = "debug-output";
constexpr int kFramesPerSet = 2;

struct DebugMessages {
    bool insideModule = false;
    std::string call;    // the plugMain call running now
    std::string where;   // scenario, frame and seed of the frame running now
    std::string context; // parameters and host state of that frame
    std::vector<std::string> faults;
    long performance = 0;
    std::string firstPerformance;
    long other = 0;
    long outside = 0;
};

const char* typeName(GLenum type)
{
    switch (type) {
    case GL_DEBUG_TYPE_ERROR: return "error";
    case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR: return "undefined behaviour";
    case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR: return "deprecated behaviour";
    case GL_DEBUG_TYPE_PERFORMANCE: return "performance";
    case GL_DEBUG_TYPE_PORTABILITY: return "portability";
    default: return "other";
    }
}

std::string callName(ffgl::FFUInt32 code)
{
    switch (code) {
    case ffgl::FF_INSTANTIATE_GL: return "instantiate (code 18)";
    case ffgl::FF_DEINSTANTIATE_GL: return "de-instantiate (code 19)";
    case ffgl::FF_PROCESS_OPENGL: return "process frame (code 17)";
    case ffgl::FF_RESIZE: return "resize (code 23)";
    case ffgl::FF_SET_PARAMETER: return "set parameter (code 8)";
    default: return "code " + std::to_string(code);
    }
}

void GLAPIENTRY onMessage(GLenum, GLenum type, GLuint id, GLenum, GLsizei length, const GLchar* text,
                          const void* user)
{
    auto* messages = static_cast<DebugMessages*>(const_cast<void*>(user));
    if (!messages->insideModule) {
        ++messages->outside;
        return;
    }
    const std::string message = text ? (length >= 0 ? std::string(text, static_cast<size_t>(length)) : text) : "";
    switch (type) {
    case GL_DEBUG_TYPE_ERROR:
    case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR:
    case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR:
        if (messages->faults.size() < 20)
            messages->faults.push_back(messages->where + ": GL debug message of type " + typeName(type) +
                                       " (id " + std::to_string(id) + ") during " + messages->call + ": " +
                                       message + " [" + messages->context + "]");
        break;
    case GL_DEBUG_TYPE_PERFORMANCE:
        if (messages->performance++ == 0)
            messages->firstPerformance = messages->call + ": " + message;
        break;
    default:
        ++messages->other;
        break;
    }
}

} // namespace

void runDebugOutput(Session& s, ScenarioResult& r)
{
    std::string error;
    hostkit::HeadlessGL::Context previous = s.gl.current();
    hostkit::HeadlessGL::Context debug = s.gl.createContext(error, true);
    if (!r.check(debug != nullptr && s.gl.makeCurrent(debug), kName + std::string(": no debug context: ") + error))
        return;
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    if ((flags & GL_CONTEXT_FLAG_DEBUG_BIT) == 0 || !GLAD_GL_KHR_debug) {
        r.skipped = true;
        r.skipReason = "the driver gave no debug context with KHR_debug";
        s.gl.makeCurrent(previous);
        s.gl.destroyContext(debug);
        return;
    }
    DebugMessages messages;
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    glDebugMessageCallback(onMessage, &messages);
    s.module.setCallObserver([&messages](ffgl::FFUInt32 code, bool entering) {
        messages.insideModule = entering;
        messages.call = callName(code);
    });

    std::mt19937_64 rng = s.rng(kName);
    const std::vector<ParamSet> sets = s.params.sets(s.options.level, rng);

    HostObjects objects;
    InputClip clip;
    long frame = 0;
    const std::vector<HostileState> states = hostileStates();
    const HostileState& everything = states.back();
    const hostkit::OutputFramebuffer::Format formats[2] = {hostkit::OutputFramebuffer::Format::RGBA8,
                                                           hostkit::OutputFramebuffer::Format::RGBA32F};
    if (r.check(objects.create(error), kName + std::string(": ") + error)) {
        for (const auto format : formats) {
            const char* formatName = format == hostkit::OutputFramebuffer::Format::RGBA8 ? "RGBA8" : "RGBA32F";
            FrameDriver driver(s.module, format, true);
            messages.where = s.where(kName, frame);
            messages.context = std::string("output ") + formatName;
            if (!r.check(driver.start(s.options.width, s.options.height, error),
                         s.where(kName, frame) + ": " + error))
                break;
            // Every set, then the last one again at another size, then under
            // the host's leftover state.
            for (size_t setIndex = 0; setIndex < sets.size() + 2; ++setIndex) {
                const bool resized = setIndex == sets.size();
                const bool hostile = setIndex == sets.size() + 1;
                const ParamSet& set = sets[std::min(setIndex, sets.size() - 1)];
                const int width = resized || hostile ? s.options.width / 2 + 3 : s.options.width;
                const int height = resized || hostile ? s.options.height / 2 + 1 : s.options.height;
                if (resized) {
                    messages.where = s.where(kName, frame);
                    if (!r.check(!driver.resize(width, height, error).failed(), s.where(kName, frame) + ": " + error))
                        break;
                }
                for (int k = 0; k < kFramesPerSet; ++k, ++frame) {
                    const HostClock clock = HostClock::steady(frame);
                    if (!clip.update(width, height, clock.seconds, error)) {
                        r.fail(s.where(kName, frame) + ": input: " + error);
                        break;
                    }
                    messages.where = s.where(kName, frame);
                    messages.context = std::string("output ") + formatName + " " + std::to_string(width) + "x" +
                                       std::to_string(height) + (hostile ? ", host state: " + everything.name : "") +
                                       "; parameters: " + set.label;
                    const std::vector<ParamValue> changes = k == 0 ? set.values : std::vector<ParamValue>{};
                    hostkit::HostConduct conduct;
                    if (hostile) {
                        conduct.leaveState = [&] { everything.apply(objects); };
                        conduct.resetState = resetHostState;
                    }
                    const FrameReport outcome = playFrame(driver, changes, clock, clip.descriptor(), conduct);
                    checkOutcome(r, s.where(kName, frame), outcome, Expect::Success, messages.context);
                    ++r.frames;
                }
            }
            messages.where = s.where(kName, frame);
            driver.stop();
        }
    }
    s.module.setCallObserver({});
    glDebugMessageCallback(nullptr, nullptr);
    for (const std::string& line : messages.faults)
        r.fail(line);
    r.checks += r.frames;
    r.figure("performance messages", static_cast<double>(messages.performance));
    r.figure("other messages", static_cast<double>(messages.other));
    r.figure("messages outside the module", static_cast<double>(messages.outside));
    if (!messages.firstPerformance.empty())
        r.note("first performance message: " + messages.firstPerformance);
    clip.release();
    objects.release();
    s.gl.makeCurrent(previous);
    s.gl.destroyContext(debug);
}

} // namespace validate
