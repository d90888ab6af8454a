/*
 * Implements the quickstart plugin core on top of CFFGLPlugin. Each RegisterParam overload defines
 * a parameter in the host registry under index params.size() and then appends it, so a host index
 * is the parameter's position in params. SetFloat, GetFloat, SetText and GetText answer the host
 * by that index. GLStart assembles the fragment source from the header, one uniform per parameter
 * or colour group, the chosen snippets and the effect code, then compiles it and builds the quad.
 * ProcessFrame advances the clocks, uploads frame and parameter uniforms, runs the OnUpdate and
 * OnRender hooks, and clears triggers, while BuildFragmentSource and UploadParamUniforms group
 * parameters the same way so declarations and uploads stay in step.
 */
#include "quickstart/Plugin.h"

#include "gltoolkit/ScopedBindings.h"
#include "gltoolkit/ScopedDrawState.h"
#include "platform/Platform.h"
#include "quickstart/Snippets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace ffgl;

namespace ffglqs {

namespace {

// Declares the clock and viewport uniforms that UploadFrameUniforms sets every frame; the
// constructor copies this into fragmentPreamble, which BuildFragmentSource puts first.
const char* const kCommonHeader = "#version 410 core\n"
                                  "out vec4 fragColor;\n"
                                  "uniform vec2 resolution;\n"
                                  "uniform float time;\n"
                                  "uniform float deltaTime;\n"
                                  "uniform int frame;\n"
                                  "uniform float bpm;\n"
                                  "uniform float phase;\n";

// True when parameters i, i+1 and i+2 are red, green and blue in that order; such a run becomes
// one vec3 uniform named after the red parameter. The bound check comes first, so a red parameter
// near the end without its partners is treated as a plain float.
bool isRGBGroupAt(const std::vector<std::shared_ptr<Param>>& params, size_t i)
{
    return i + 2 < params.size() && params[i]->GetType() == FF_TYPE_RED &&
           params[i + 1]->GetType() == FF_TYPE_GREEN && params[i + 2]->GetType() == FF_TYPE_BLUE;
}

// Same test for a run of four: hue, saturation, brightness, alpha. Such a run becomes one vec4
// uniform holding the converted RGB plus alpha.
bool isHueGroupAt(const std::vector<std::shared_ptr<Param>>& params, size_t i)
{
    return i + 3 < params.size() && params[i]->GetType() == FF_TYPE_HUE &&
           params[i + 1]->GetType() == FF_TYPE_SATURATION && params[i + 2]->GetType() == FF_TYPE_BRIGHTNESS &&
           params[i + 3]->GetType() == FF_TYPE_ALPHA;
}

// Whether FX_DEMO_CLOCK is set is read once for the whole process.
bool demoClockEnabled()
{
    static const bool enabled = platform::environmentValue("FX_DEMO_CLOCK").has_value();
    return enabled;
}

} // namespace

// Splits the hue circle into six sectors: k picks the sector, f is the position inside it, and p,
// q and t are the low, falling and rising levels. Example h=0.5, s=1, v=1: h6=3, k=3, f=0, p=0,
// q=1, t=0, which gives (0,1,1).
void HSVToRGB(float h, float s, float v, float& r, float& g, float& b)
{
    // With no saturation every channel equals the value, whatever the hue.
    if (s == 0.0f) {
        r = g = b = v;
        return;
    }
    const float h6 = 6.0f * h;
    const float k = std::floor(h6);
    const float f = h6 - k;
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    switch (static_cast<int>(k)) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    // Sector 5 lands here, and so does h=1.0. Then h6=6 and f=0, so q=v and the result is (v,p,v),
    // not red. This is why UploadParamUniforms maps a hue of 1 to 0 first.
    default: r = v; g = p; b = q; break;
    }
}

// Seeds the Mersenne twister from random_device, so each instance draws its own sequence.
// startInstant becomes time zero for the non-demo clock.
Plugin::Plugin(bool supportTopLeftTextureOrientation)
    : CFFGLPlugin(supportTopLeftTextureOrientation), fragmentPreamble(kCommonHeader),
      startInstant(std::chrono::system_clock::now()), randomGenerator(std::random_device{}())
{
}

Plugin::~Plugin() = default;

// ---------------------------------------------------------------- parameters

void Plugin::DefineNext(const std::shared_ptr<Param>& param)
{
    // The next free host index is the current count, because every registration appends exactly
    // once after defining.
    const auto index = static_cast<FFUInt32>(params.size());
    const FFUInt32 type = param->GetType();
    if (type == FF_TYPE_FILE) {
        // If the cast yields null, the file-typed parameter is defined with no extensions and
        // empty text.
        auto file = std::dynamic_pointer_cast<ParamFile>(param);
        DefineFileParam(index, param->GetName().c_str(), file ? file->GetExtensions() : std::vector<std::string>{},
                        file ? file->GetText().c_str() : "");
    } else if (type == FF_TYPE_TEXT) {
        auto text = std::dynamic_pointer_cast<ParamText>(param);
        DefineTextParam(index, param->GetName().c_str(), FF_TYPE_TEXT, text ? text->GetText().c_str() : "");
    } else {
        // All other types are defined with the parameter's current value as the default.
        DefineParam(index, param->GetName().c_str(), type, param->Get());
    }
    params.push_back(param);
}

void Plugin::RegisterParam(std::shared_ptr<Param> param)
{
    // A null parameter registers nothing and uses up no index.
    if (!param)
        return;
    // Dispatches to the most specific overload by runtime type, so a ParamRange passed as a Param
    // still gets its range set; only other classes reach DefineNext.
    if (auto range = std::dynamic_pointer_cast<ParamRange>(param))
        return RegisterParam(range);
    if (auto option = std::dynamic_pointer_cast<ParamOption>(param))
        return RegisterParam(option);
    if (auto fft = std::dynamic_pointer_cast<ParamFFT>(param))
        return RegisterParam(fft);
    DefineNext(param);
}

void Plugin::RegisterParam(std::shared_ptr<ParamRange> param)
{
    if (!param)
        return;
    const auto index = static_cast<FFUInt32>(params.size());
    DefineParam(index, param->GetName().c_str(), param->GetType(), param->Get());
    // The registry clamps standard defaults into 0..1; a range parameter's
    // default is in its own range and must stay as it is.
    const float value = param->Get();
    if (value < 0.0f || value > 1.0f)
        FindDefinition(index)->defaultValue = value;
    // Applied after the default is settled, so the host sees the parameter's own min and max.
    SetRange(index, param->GetRange().min, param->GetRange().max);
    params.push_back(param);
}

void Plugin::RegisterParam(std::shared_ptr<ParamOption> param)
{
    if (!param)
        return;
    const auto index = static_cast<FFUInt32>(params.size());
    const auto& options = param->GetOptions();
    // The option count sizes the element list, and the current value is the default selection.
    DefineOptionParam(index, param->GetName().c_str(), static_cast<FFUInt32>(options.size()), param->Get());
    for (size_t i = 0; i < options.size(); ++i)
        SetElement(index, static_cast<FFUInt32>(i), options[i].name, static_cast<float>(i));
    params.push_back(param);
}

void Plugin::RegisterParam(std::shared_ptr<ParamFFT> param)
{
    if (!param)
        return;
    const auto index = static_cast<FFUInt32>(params.size());
    // operator[] creates the analyser keyed by this parameter, so an FFT parameter gets one
    // AudioAnalysis. UpdateClock feeds that analyser every frame, starting at the current
    // audioSampleRate.
    AudioAnalysis& analysis = audioAnalysers[param];
    analysis.SetSampleRate(audioSampleRate);
    // The buffer length the host fills equals the number of bins the parameter already holds.
    DefineBufferParam(index, param->GetName().c_str(), static_cast<FFUInt32>(param->GetBins().size()), FF_USAGE_FFT);
    params.push_back(param);
}

void Plugin::RegisterRGBColor(const std::string& name)
{
    // The three are appended back to back in red, green, blue order, which is what isRGBGroupAt
    // matches. The shader sees one vec3 called name.
    RegisterParam(Param::Create(name, FF_TYPE_RED, 0.5f));
    RegisterParam(Param::Create(name + "_green", FF_TYPE_GREEN, 0.5f));
    RegisterParam(Param::Create(name + "_blue", FF_TYPE_BLUE, 0.5f));
}

void Plugin::RegisterHueColor(const std::string& name)
{
    // Starts at hue 0, saturation 0, brightness 1 and alpha 1, which converts to opaque white.
    RegisterParam(Param::Create(name, FF_TYPE_HUE, 0.0f));
    RegisterParam(Param::Create(name + "_saturation", FF_TYPE_SATURATION, 0.0f));
    RegisterParam(Param::Create(name + "_brightness", FF_TYPE_BRIGHTNESS, 1.0f));
    RegisterParam(Param::Create(name + "_alpha", FF_TYPE_ALPHA, 1.0f));
}

void Plugin::UseSnippet(int id)
{
    // An id already present returns at once, so repeated calls add nothing.
    if (snippets.count(id))
        return;
    snippets.insert(id);
    auto deps = SnippetDependencies().find(id);
    // The listed dependencies are added alongside. std::set keeps ids sorted, so
    // BuildFragmentSource emits snippets in ascending id order whatever the request order.
    if (deps != SnippetDependencies().end())
        snippets.insert(deps->second.begin(), deps->second.end());
}

std::shared_ptr<Param> Plugin::FindParam(const std::string& name) const
{
    // Linear search by exact name; the first match wins, and nullptr means no such parameter.
    for (const auto& param : params)
        if (param->GetName() == name)
            return param;
    return nullptr;
}

std::shared_ptr<ParamOption> Plugin::FindOptionParam(const std::string& name) const
{
    // Null both when the name is absent and when it names a parameter of another class.
    return std::dynamic_pointer_cast<ParamOption>(FindParam(name));
}

std::shared_ptr<ParamText> Plugin::FindTextParam(const std::string& name) const
{
    return std::dynamic_pointer_cast<ParamText>(FindParam(name));
}

// ---------------------------------------------------------------- host values

FFUInt32 Plugin::SetFloat(FFUInt32 index, float value)
{
    // Host indices equal positions in params, so an index past the end fails.
    if (index >= params.size())
        return FF_FAIL;
    params[index]->Set(value);
    return FF_SUCCESS;
}

float Plugin::GetFloat(FFUInt32 index)
{
    // Unknown indices read as 0.
    return index < params.size() ? params[index]->Get() : 0.0f;
}

FFUInt32 Plugin::SetText(FFUInt32 index, const char* text)
{
    if (index >= params.size())
        return FF_FAIL;
    auto param = std::dynamic_pointer_cast<ParamText>(params[index]);
    // Only ParamText parameters accept text; any other parameter fails.
    if (!param)
        return FF_FAIL;
    param->SetText(text);
    return FF_SUCCESS;
}

char* Plugin::GetText(FFUInt32 index)
{
    auto param = index < params.size() ? std::dynamic_pointer_cast<ParamText>(params[index]) : nullptr;
    // On a bad index or a non-text parameter, the value FF_FAIL is returned reinterpreted as a
    // pointer.
    if (!param)
        return reinterpret_cast<char*>(static_cast<uintptr_t>(FF_FAIL));
    return param->GetTextPointer();
}

const char* Plugin::GetDisplayText(FFUInt32 index)
{
    // File and text parameters have no numeric display, so they return the same FF_FAIL pointer as
    // a bad index.
    if (index >= params.size() || params[index]->GetType() == FF_TYPE_FILE ||
        params[index]->GetType() == FF_TYPE_TEXT)
        return reinterpret_cast<const char*>(static_cast<uintptr_t>(FF_FAIL));
    return FormatDisplayValue(params[index]->Get());
}

void Plugin::SetAudioSampleRate(int rate)
{
    // Forwards to the base, then retunes every FFT analyser, including those registered before the
    // rate was known.
    CFFGLPlugin::SetAudioSampleRate(rate);
    for (auto& entry : audioAnalysers)
        entry.second.SetSampleRate(rate);
}

// ---------------------------------------------------------------- shaders and frames

std::string Plugin::BuildFragmentSource(const std::string& code) const
{
    // Order is preamble, parameter uniforms, snippets, effect code, so the effect can use
    // everything declared above it.
    std::string source = fragmentPreamble;
    for (size_t i = 0; i < params.size();) {
        const std::string& name = params[i]->GetName();
        // Example: parameters col (red), col_green, col_blue and speed produce "uniform vec3 col;"
        // and then "uniform float speed;".
        if (isRGBGroupAt(params, i)) {
            source += "uniform vec3 " + name + ";\n";
            i += 3;
            continue;
        }
        if (isHueGroupAt(params, i)) {
            source += "uniform vec4 " + name + ";\n";
            i += 4;
            continue;
        }
        const FFUInt32 type = params[i]->GetType();
        if (type == FF_TYPE_BOOLEAN || type == FF_TYPE_EVENT)
            source += "uniform bool " + name + ";\n";
        else if (type != FF_TYPE_BUFFER)
            source += "uniform float " + name + ";\n";
        ++i;
    }
    for (int id : snippets) {
        // Ids missing from the table add nothing.
        auto snippet = SnippetTable().find(id);
        if (snippet != SnippetTable().end())
            source += snippet->second;
    }
    return source + code;
}

FFUInt32 Plugin::GLStart(const ViewportRecord* vp)
{
    const std::string fragmentSource = BuildFragmentSource(fragmentCode);
    // The source is assembled here, so parameters, snippets and fragment code must be set before
    // GLStart.
    if (!mainProgram.Compile(vertexCode, fragmentSource)) {
        // Each failure path calls GLStop, which releases whatever was made and runs OnGLStop even
        // when OnGLStart never ran.
        GLStop();
        return FF_FAIL;
    }
    if (!quad.Create(false)) {
        GLStop();
        return FF_FAIL;
    }
    if (OnGLStart() == FF_FAIL) {
        GLStop();
        return FF_FAIL;
    }
    // The viewport is stored only on success; it feeds the resolution uniform.
    if (vp)
        viewport = *vp;
    return FF_SUCCESS;
}

FFUInt32 Plugin::GLStop()
{
    mainProgram.Release();
    quad.Release();
    OnGLStop();
    return FF_SUCCESS;
}

FFUInt32 Plugin::ProcessFrame(const ProcessFrameRecord* frameRecord)
{
    // The clock advances first, so this frame's uniforms carry this frame's time and frame number.
    UpdateClock();
    // The one place every frame of every module passes: the host's drawing
    // state is set aside here for the whole frame and put back at its end.
    ffglex::ScopedDrawState drawState;
    // The program stays bound for the whole frame, so the uploads below and any uniforms the hooks
    // set go to mainProgram.
    ffglex::ScopedProgramUse useProgram(mainProgram.GetProgramId());
    UploadFrameUniforms(mainProgram);
    UploadParamUniforms(mainProgram);
    // OnUpdate runs after the automatic uploads, so a uniform it sets overrides them for this
    // frame.
    OnUpdate();
    const FFUInt32 result = OnRender(frameRecord);
    // Cleared after rendering, so a trigger the host set reads as set for the one frame that
    // follows.
    ResetTriggers();
    return result;
}

void Plugin::UpdateClock()
{
    // Incremented before the upload, so the first frame reports 1.
    ++frameCount;
    if (demoClockEnabled()) {
        // Host time is folded into 0..4096 seconds.
        const float t = static_cast<float>(std::fmod(GetHostTime(), 4096.0));
        // Each step is bounded to 0..0.25 s. At the fold, for example 4095.9 followed by 0.1, the
        // negative step becomes 0.
        deltaTime = std::clamp(t - previousTime, 0.0f, 0.25f);
        // A NaN host time must not poison the clocks.
        if (!std::isfinite(t)) {
            deltaTime = 0.0f;
            return;
        }
        time = t;
        previousTime = t;
    } else {
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::system_clock::now() - startInstant);
        // Nanoseconds to seconds: 2.5e9 ns gives 2.5.
        const float e = static_cast<float>(elapsed.count()) / 1000000.0f / 1000.0f;
        deltaTime = e - previousTime;
        time = e;
        previousTime = e;
    }
    for (auto& entry : audioAnalysers) {
        const ParamDefinition* def = nullptr;
        // Finds the parameter's host index by pointer identity, to read the element values the
        // host wrote into its definition.
        for (size_t i = 0; i < params.size(); ++i)
            if (params[i] == entry.first)
                def = FindDefinition(static_cast<FFUInt32>(i));
        auto& bins = entry.first->GetBins();
        if (def)
            for (size_t b = 0; b < bins.size() && b < def->elements.size(); ++b)
                bins[b] = def->elements[b].value;
        // The analyser receives a copy of the bins and then derives its own values from them.
        entry.second.bins = bins;
        entry.second.Update();
    }
}

void Plugin::UploadFrameUniforms(ffglex::ShaderProgram& program) const
{
    program.SetUniform("time", time);
    program.SetUniform("deltaTime", deltaTime);
    program.SetUniformInt("frame", frameCount);
    program.SetUniform("resolution", static_cast<float>(viewport.width), static_cast<float>(viewport.height));
    program.SetUniform("bpm", GetBpm());
    program.SetUniform("phase", GetBarPhase());
}

void Plugin::UploadParamUniforms(ffglex::ShaderProgram& program) const
{
    // Walks the parameters with exactly the grouping used by BuildFragmentSource, so each uniform
    // receives a value of its declared type.
    for (size_t i = 0; i < params.size();) {
        const char* name = params[i]->GetName().c_str();
        if (isRGBGroupAt(params, i)) {
            program.SetUniform(name, params[i]->Get(), params[i + 1]->Get(), params[i + 2]->Get());
            i += 3;
            continue;
        }
        if (isHueGroupAt(params, i)) {
            float h = params[i]->Get();
            // Hue 1 is the same colour as hue 0, but HSVToRGB's last sector would turn it into
            // magenta, so it is folded to 0.
            if (h == 1.0f)
                h = 0.0f;
            float r, g, b;
            HSVToRGB(h, params[i + 1]->Get(), params[i + 2]->Get(), r, g, b);
            program.SetUniform(name, r, g, b, params[i + 3]->Get());
            i += 4;
            continue;
        }
        const FFUInt32 type = params[i]->GetType();
        // Booleans and events are sent as int 0 or 1, matching their bool declarations.
        if (type == FF_TYPE_BOOLEAN || type == FF_TYPE_EVENT)
            program.SetUniformInt(name, params[i]->Get() != 0.0f ? 1 : 0);
        else if (const auto* option = dynamic_cast<const ParamOption*>(params[i].get()))
            // Shaders round or compare with thresholds: the index the option
            // parameter itself selected is the one value they all agree on.
            program.SetUniform(name, static_cast<float>(option->GetSelectedIndex()));
        else if (type != FF_TYPE_BUFFER)
            program.SetUniform(name, params[i]->Get());
        ++i;
    }
}

void Plugin::ResetTriggers()
{
    // Sets every ParamTrigger back to 0.
    for (auto& param : params)
        if (std::dynamic_pointer_cast<ParamTrigger>(param))
            param->Set(0.0f);
}

int Plugin::RandomInt(int a, int b)
{
    // Bounds may come in either order and both are inclusive: RandomInt(5, 2) yields 2..5.
    std::uniform_int_distribution<int> distribution(std::min(a, b), std::max(a, b));
    return distribution(randomGenerator);
}

float Plugin::RandomFloat(float a, float b)
{
    // Returns a when a equals b, when a exceeds b, or when either bound is NaN, since
    // uniform_real_distribution needs a < b.
    if (!(a < b))
        return a;
    // The draw lies in the half-open range [a, b).
    std::uniform_real_distribution<float> distribution(a, b);
    return distribution(randomGenerator);
}

// ---------------------------------------------------------------- hooks

FFUInt32 Plugin::OnGLStart() { return FF_SUCCESS; }
void Plugin::OnUpdate() {}

// Default rendering draws the full-screen quad with mainProgram, after ProcessFrame has uploaded
// its uniforms.
FFUInt32 Plugin::OnRender(const ProcessFrameRecord*)
{
    ffglex::ScopedProgramUse useProgram(mainProgram.GetProgramId());
    quad.Draw();
    return FF_SUCCESS;
}

void Plugin::OnGLStop() {}

} // namespace ffglqs
