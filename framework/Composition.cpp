/*
 * Builds the composed fragment-shader sources from an effect's text by string work alone. Each
 * composer renames the effect's first exact "void main()", sets the common library before the
 * effect and a framework main after it, and runs that body through the guarded-call rewrite. The
 * header, the fallback constants and the safe-math library are prepended outside the rewrite, so
 * their text reaches the compiler unchanged. Only the main source also reroutes i_uv to fxUV and
 * carries the three switch defines; the pre and state variants get their own header and main
 * instead.
 */
#include "framework/Composition.h"

#include "CompositionShaders.h"

namespace fx {

namespace {

// Matched as exact text by replaceFirst, so a main written with other spacing or with (void) keeps
// its name.
const char* const kEffectMain = "void main()";

bool isIdentifierChar(char c)
{
    // ASCII letters, digits and '_' only; replaceCalls uses this to tell a whole name from the
    // tail of a longer one.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Replaces only the first occurrence; a text without one is left as it is.
std::string replaceFirst(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The define is always emitted, as 0 or 1, so shaders can tell the two apart only with a value
// test such as #if.
std::string defineLine(const char* name, bool on) { return std::string("#define ") + name + (on ? " 1\n" : " 0\n"); }

std::string fallbackLines(const CompositionSwitches& switches)
{
    std::string lines;
    for (const auto& fallback : switches.fallbacks)
        lines += std::string("const float ") + fallback.name + " = " + fallback.value + ";\n";
    return lines;
}

std::string composeVariant(const std::string& effectSource, const char* header, const char* variantMain,
                           const CompositionSwitches& switches)
{
    // The effect's own main is compiled here but never called.
    const std::string effect = replaceFirst(effectSource, kEffectMain, "void fxUnusedMainVesk()");
    const std::string body = std::string(fx_shaders::Common_glsl) + effect + variantMain;
    // The safe-math library comes after the fallbacks and stays outside rewriteSafeMath, so its
    // own text is never renamed.
    return header + fallbackLines(switches) + std::string(fx_shaders::SafeMath_glsl) + rewriteSafeMath(body);
}

} // namespace

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    // An empty text to find would match everywhere and never advance.
    if (from.empty())
        return text;
    size_t at = text.find(from);
    while (at != std::string::npos) {
        text.replace(at, from.size(), to);
        // The search resumes after the inserted text, so a `to` containing `from` is not replaced
        // again: "a" to "aa" in "xa" gives "xaa" and ends.
        at = text.find(from, at + to.size());
    }
    return text;
}

const std::vector<UniformFallback>& commonUniformFallbacks()
{
    // Built once on the first call; the returned reference stays valid for the rest of the
    // program.
    static const std::vector<UniformFallback> fallbacks = {
        {"Scope", "1.0"}, {"Mask_Source", "0.0"}, {"Luma_Key", "0.12"}, {"Inertia", "1.0"}};
    return fallbacks;
}

std::string replaceCalls(const std::string& text, const std::string& name, const std::string& newName)
{
    // An empty name would match everywhere and never advance.
    if (name.empty())
        return text;
    std::string result = text;
    size_t at = result.find(name);
    while (at != std::string::npos) {
        // In "v.sqrt(x) + mysqrt(y) + sqrt (z)" only the last one qualifies: '.' and 'y' rule out
        // the first two, and the blank before '(' is skipped.
        const bool startsWord = at == 0 || (!isIdentifierChar(result[at - 1]) && result[at - 1] != '.');
        size_t next = at + name.size();
        while (next < result.size() && (result[next] == ' ' || result[next] == '\t'))
            ++next;
        const bool isCall = startsWord && next < result.size() && result[next] == '(';
        if (isCall) {
            result.replace(at, name.size(), newName);
            // The search resumes after the new name, so a newName that contains name is not
            // renamed again.
            at = result.find(name, at + newName.size());
        } else {
            // Not a call: step one character on so a later overlapping occurrence is still found.
            at = result.find(name, at + 1);
        }
    }
    return result;
}

std::string rewriteSafeMath(const std::string& text)
{
    static const char* const kRules[][2] = {
        {"smoothstep", "fxSmoothstep"}, {"normalize", "fxNormalize"}, {"sqrt", "fxSqrt"}, {"pow", "fxPow"},
        {"atan", "fxAtan"},             {"log2", "fxLog2"},           {"log", "fxLog"},
    };
    std::string result = text;
    for (const auto& rule : kRules)
        result = replaceCalls(result, rule[0], rule[1]);
    return result;
}

bool handlesInertiaItself(const std::string& effectSource)
{
    return effectSource.find("bodyVel") != std::string::npos || effectSource.find("inertia") != std::string::npos;
}

std::string compositionHeader(const CompositionSwitches& switches)
{
    return defineLine("FX_GENERIC_INERTIA", switches.genericInertia) + defineLine("FX_MAKE_3D", switches.withStudio3D) +
           defineLine("FX_MOTION_REVEAL", switches.motionReveal) + fallbackLines(switches) +
           fx_shaders::MainHeader_glsl;
}

std::string composeMainSource(const std::string& effectSource, const CompositionSwitches& switches)
{
    std::string effect = replaceFirst(effectSource, kEffectMain, "void fxMainVesk()");
    // The effect reads the coordinate the wrapper main prepared.
    effect = replaceAll(effect, "i_uv", "fxUV");
    const std::string body = std::string(fx_shaders::Common_glsl) + effect + fx_shaders::WrapperMain_glsl;
    return compositionHeader(switches) + fx_shaders::SafeMath_glsl + rewriteSafeMath(body);
}

std::string composePreSource(const std::string& effectSource, const CompositionSwitches& switches)
{
    return composeVariant(effectSource, fx_shaders::PreHeader_glsl, fx_shaders::PreMain_glsl, switches);
}

std::string composeStateSource(const std::string& effectSource, const CompositionSwitches& switches)
{
    return composeVariant(effectSource, fx_shaders::StateHeader_glsl, fx_shaders::StateMain_glsl, switches);
}

} // namespace fx
