#pragma once
// ffglqs::Plugin: what an effect is written against. The effect registers
// parameter objects and supplies the body of a fragment shader; the core
// numbers the parameters for the host, answers the host's value calls,
// assembles and compiles the fragment shader with one uniform per parameter,
// keeps the clocks and uploads clocks and values before every render.

#include "gltoolkit/FullScreenQuad.h"
#include "gltoolkit/ShaderProgram.h"
#include "host/Plugin.h"
#include "quickstart/Param.h"
#include "quickstart/AudioAnalysis.h"

#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace ffglqs {

class Plugin : public CFFGLPlugin {
public:
    Plugin(bool supportTopLeftTextureOrientation = false);
    ~Plugin() override;

    ffgl::FFUInt32 GLStart(const ffgl::ViewportRecord* viewport) override;
    ffgl::FFUInt32 GLStop() override;
    const char* GetDisplayText(ffgl::FFUInt32 index) override;
    ffgl::FFUInt32 SetFloat(ffgl::FFUInt32 index, float value) override;
    ffgl::FFUInt32 SetText(ffgl::FFUInt32 index, const char* text) override;
    float GetFloat(ffgl::FFUInt32 index) override;
    char* GetText(ffgl::FFUInt32 index) override;
    ffgl::FFUInt32 ProcessFrame(const ffgl::ProcessFrameRecord* frame) override;
    void SetAudioSampleRate(int rate) override;

    // Hooks for the effect classes, in this slot order.
    virtual ffgl::FFUInt32 OnGLStart();
    virtual void OnUpdate();
    virtual ffgl::FFUInt32 OnRender(const ffgl::ProcessFrameRecord* frame);
    virtual void OnGLStop();

    // Parameter registration: appends to the list and defines the parameter
    // in the registry under the next index.
    void RegisterParam(std::shared_ptr<Param> param);
    void RegisterParam(std::shared_ptr<ParamRange> param);
    void RegisterParam(std::shared_ptr<ParamOption> param);
    void RegisterParam(std::shared_ptr<ParamFFT> param);
    void RegisterRGBColor(const std::string& name);
    void RegisterHueColor(const std::string& name);

    void SetFragmentCode(std::string code) { fragmentCode = std::move(code); }
    void UseSnippet(int id);
    std::shared_ptr<Param> FindParam(const std::string& name) const;
    std::shared_ptr<ParamOption> FindOptionParam(const std::string& name) const;
    std::shared_ptr<ParamText> FindTextParam(const std::string& name) const;
    const std::vector<std::shared_ptr<Param>>& GetParams() const { return params; }

    std::string BuildFragmentSource(const std::string& code) const;
    void UpdateClock();
    void UploadFrameUniforms(ffglex::ShaderProgram& program) const;
    void UploadParamUniforms(ffglex::ShaderProgram& program) const;
    void ResetTriggers();

    int RandomInt(int a, int b);
    float RandomFloat(float a, float b);

    float GetTime() const { return time; }
    float GetDeltaTime() const { return deltaTime; }
    int GetFrame() const { return frameCount; }
    const std::string& GetFragmentCode() const { return fragmentCode; }
    const std::string& GetVertexCode() const { return vertexCode; }
    ffglex::ShaderProgram& GetMainProgram() { return mainProgram; }

protected:
    std::string fragmentPreamble;
    std::string vertexCode;
    ffglex::ShaderProgram mainProgram;
    ffglex::FullScreenQuad quad;

private:
    void DefineNext(const std::shared_ptr<Param>& param);

    std::string fragmentCode;
    std::vector<std::shared_ptr<Param>> params;
    std::map<std::shared_ptr<ParamFFT>, AudioAnalysis> audioAnalysers;
    float time = 0.0f;
    float deltaTime = 0.0f;
    float previousTime = 0.0f;
    int frameCount = 0;
    std::chrono::system_clock::time_point startInstant;
    std::mt19937 randomGenerator;
    std::set<int> snippets;
};

// Converts hue, saturation and value (each 0..1) to red, green and blue.
void HSVToRGB(float h, float s, float v, float& r, float& g, float& b);

} // namespace ffglqs
