#pragma once
// Turns an effect's own fragment shader text into the framework's composed
// sources: the effect's main is renamed, its input coordinate rerouted, the
// common library and wrapper main put around it, and risky built-in calls
// rewritten to guarded fx wrappers. Pure text work, no GL.

#include <string>
#include <vector>

namespace fx {

// A parameter the common library reads, as a constant for effects that do
// not show it.
struct UniformFallback {
    const char* name;
    const char* value; // GLSL float literal
};

// "Scope", "Mask_Source", "Luma_Key" and "Inertia" with the values the frame
// pipeline uses when an effect lacks them.
const std::vector<UniformFallback>& commonUniformFallbacks();

struct CompositionSwitches {
    bool genericInertia = false;
    bool withStudio3D = false;
    bool motionReveal = false;
    // Declared as constants after the defines.
    std::vector<UniformFallback> fallbacks;
};

// Renames every call of `name` to `newName`. A call is an occurrence not
// preceded by a letter, digit, '.' or '_', followed (after blanks and tabs
// only) by '('. Longer names, members and calls split across lines stay.
std::string replaceCalls(const std::string& text, const std::string& name, const std::string& newName);
// Every occurrence of `from` in `text` replaced by `to`.
std::string replaceAll(std::string text, const std::string& from, const std::string& to);

// Applies the seven call renamings (smoothstep, normalize, sqrt, pow, atan,
// log2, log) to their fx wrappers, in that order.
std::string rewriteSafeMath(const std::string& text);

// Whether the effect moves with the body on its own, so the wrapper main must
// not displace it: the text mentions "bodyVel" or "inertia" anywhere.
bool handlesInertiaItself(const std::string& effectSource);

// The define and declaration lines in front of the composed main source.
std::string compositionHeader(const CompositionSwitches& switches);

std::string composeMainSource(const std::string& effectSource, const CompositionSwitches& switches);
// The variants use only the switches' fallbacks.
std::string composePreSource(const std::string& effectSource, const CompositionSwitches& switches = {});
std::string composeStateSource(const std::string& effectSource, const CompositionSwitches& switches = {});

} // namespace fx
