#include "alpha/KeyStages.h"

#include "gltoolkit/ScopedBindings.h"

#include "KeyShaders.h"
#include "PipelineShaders.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace alpha {

namespace {

// The statistics target is at most this many texels across.
constexpr int kStatsSide = 64;

// Units of the keyer's own passes.
enum PassUnit : GLuint { unitInput = 0, unitPlate = 1, unitMatte = 2, unitStats = 3, unitSource = 4 };

bool compile(ffglex::ShaderProgram& program, const char* body)
{
    const std::string fragment =
        std::string(key_shaders::KeyHeader_glsl) + key_shaders::KeyChroma_glsl + body;
    return program.Compile(pipeline_shaders::Fullscreen_vert, fragment);
}

fx::Size statsSizeFor(fx::Size key)
{
    const double aspect = static_cast<double>(key.width) / static_cast<double>(key.height);
    if (aspect >= 1.0)
        return {kStatsSide, std::clamp(static_cast<int>(std::lround(kStatsSide / aspect)), 1, kStatsSide)};
    return {std::clamp(static_cast<int>(std::lround(kStatsSide * aspect)), 1, kStatsSide), kStatsSide};
}

// Share per frame of a follower with this time constant, for a frame step.
float shareFor(double seconds, float step) { return static_cast<float>(1.0 - std::exp(-step / seconds)); }

} // namespace

bool KeyStages::start()
{
    return compile(statsProgram, key_shaders::KeyStats_frag) && compile(matteProgram, key_shaders::KeyMatte_frag) &&
           compile(blurProgram, key_shaders::KeyBlur_frag) && compile(temporalProgram, key_shaders::KeyTemporal_frag) &&
           compile(plateProgram, key_shaders::KeyPlate_frag);
}

void KeyStages::stop()
{
    for (ffglex::ShaderProgram* program :
         {&statsProgram, &matteProgram, &blurProgram, &temporalProgram, &plateProgram})
        program->Release();
    statsTarget.Release();
    rawTarget.Release();
    blurTarget.Release();
    temporal.release();
    plates.release();
    keySize = {};
    learnedFrames = 0;
}

bool KeyStages::prepare(fx::Size size)
{
    if (size == keySize && statsTarget.Exists() && rawTarget.Exists() && blurTarget.Exists() &&
        temporal.bothExist() && plates.bothExist())
        return true;
    // A new size starts from nothing: the plate is learned again.
    keySize = {};
    learnedFrames = 0;
    const auto w = static_cast<GLuint>(size.width);
    const auto h = static_cast<GLuint>(size.height);
    const fx::Size stats = statsSizeFor(size);
    for (ffglex::RenderTarget* target : {&statsTarget, &rawTarget, &blurTarget, &temporal.targets[0],
                                         &temporal.targets[1], &plates.targets[0], &plates.targets[1]})
        target->Release();
    const bool made = statsTarget.Create(static_cast<GLuint>(stats.width), static_cast<GLuint>(stats.height),
                                         GL_RGBA16F) &&
                      rawTarget.Create(w, h, GL_RGBA8) && blurTarget.Create(w, h, GL_RGBA8) &&
                      temporal.targets[0].Create(w, h, GL_RGBA16F) && temporal.targets[1].Create(w, h, GL_RGBA16F) &&
                      plates.targets[0].Create(w, h, GL_RGBA16F) && plates.targets[1].Create(w, h, GL_RGBA16F);
    if (!made)
        return false;
    // The statistics are read through their mipmaps, made after every draw.
    statsLevels = 1;
    for (int side = std::max(stats.width, stats.height); side > 1; side /= 2)
        ++statsLevels;
    {
        ffglex::Scoped2DTextureBinding texture(statsTarget.GetTextureId());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        glGenerateMipmap(GL_TEXTURE_2D);
    }
    for (ffglex::RenderTarget* target : {&statsTarget, &rawTarget, &blurTarget, &temporal.targets[0],
                                         &temporal.targets[1], &plates.targets[0], &plates.targets[1]})
        target->Clear();
    keySize = size;
    return true;
}

void KeyStages::setCommon(ffglex::ShaderProgram& program, const fx::FrameContext& frame,
                          const KeyControls& controls) const
{
    program.SetUniformInt("inputTexture", unitInput);
    program.SetUniform("maxUV", frame.maxU, frame.maxV);
    program.SetUniform("keyTexel", 1.0f / static_cast<float>(keySize.width),
                       1.0f / static_cast<float>(keySize.height));
    program.SetUniform("keyMode", static_cast<float>(controls.mode));
    program.SetUniform("keyColour", controls.key[0], controls.key[1], controls.key[2]);
}

void KeyStages::run(const fx::FrameContext& frame, GLuint source, const KeyControls& controls)
{
    // The picture's own size, no larger than the area of 1920 x 1080.
    const fx::Size size = fx::budgetedSize(static_cast<int>(frame.input->Width), static_cast<int>(frame.input->Height), 1.0f);
    if (!prepare(size))
        return;
    const ffglex::FullScreenQuad& quad = *frame.quad;
    const bool difference = controls.mode == modeDifference;
    const float plateReady = learning() ? 0.0f : 1.0f;
    const float statsTop = statsTopLevel();

    {
        ffglex::ScopedProgramUse use(statsProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(unitInput, source);
        units.Bind(unitPlate, plates.newestTarget().GetTextureId());
        units.Bind(unitMatte, temporal.newestTarget().GetTextureId());
        setCommon(statsProgram, frame, controls);
        statsProgram.SetUniformInt("plateTex", unitPlate);
        statsProgram.SetUniformInt("matteTex", unitMatte);
        statsProgram.SetUniform("plateReady", plateReady);
        statsProgram.SetUniform("statsTexel", 1.0f / static_cast<float>(statsTarget.GetWidth()),
                                1.0f / static_cast<float>(statsTarget.GetHeight()));
        fx::drawInto(quad, statsTarget);
        units.Bind(unitStats, statsTarget.GetTextureId());
        glGenerateMipmap(GL_TEXTURE_2D);
    }
    {
        ffglex::ScopedProgramUse use(matteProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(unitInput, source);
        units.Bind(unitPlate, plates.newestTarget().GetTextureId());
        units.Bind(unitStats, statsTarget.GetTextureId());
        setCommon(matteProgram, frame, controls);
        matteProgram.SetUniformInt("plateTex", unitPlate);
        matteProgram.SetUniformInt("statsTex", unitStats);
        matteProgram.SetUniform("statsTop", statsTop);
        matteProgram.SetUniform("threshold", controls.threshold);
        matteProgram.SetUniform("shadows", controls.shadows);
        matteProgram.SetUniform("tolerance", controls.tolerance);
        matteProgram.SetUniform("softness", controls.softness);
        matteProgram.SetUniform("lumaMin", controls.lumaMin);
        matteProgram.SetUniform("lumaMax", controls.lumaMax);
        fx::drawInto(quad, rawTarget);
    }

    // Edge softness blurs, choke moves the edge within the blur.
    const float sigma = 0.6f + 4.0f * controls.edgeSoftness + 3.0f * std::fabs(controls.choke);
    const float texelU = 1.0f / static_cast<float>(keySize.width);
    const float texelV = 1.0f / static_cast<float>(keySize.height);
    {
        ffglex::ScopedProgramUse use(blurProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(unitSource, rawTarget.GetTextureId());
        blurProgram.SetUniformInt("src", unitSource);
        blurProgram.SetUniform("dir", texelU, 0.0f);
        blurProgram.SetUniform("sigma", sigma);
        fx::drawInto(quad, blurTarget);
    }
    {
        // The same follow rule as the framework's stabiliser, per 1/60 s.
        const double follow =
            std::pow(static_cast<double>(0.9f * controls.smoothing), static_cast<double>(60.0f * controls.step));
        // A difference key is hardened around its middle; chroma and luma
        // keys keep their graded edges.
        const float ramp = difference ? 0.12f + 0.3f * controls.edgeSoftness : 0.5f;
        ffglex::ScopedProgramUse use(temporalProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(unitSource, blurTarget.GetTextureId());
        units.Bind(unitMatte, temporal.newestTarget().GetTextureId());
        setCommon(temporalProgram, frame, controls);
        temporalProgram.SetUniformInt("src", unitSource);
        temporalProgram.SetUniformInt("prevTex", unitMatte);
        temporalProgram.SetUniform("dir", 0.0f, texelV);
        temporalProgram.SetUniform("sigma", sigma);
        temporalProgram.SetUniform("centre", 0.5f + 0.45f * controls.choke);
        temporalProgram.SetUniform("ramp", ramp);
        temporalProgram.SetUniform("amin", static_cast<float>(1.0 - follow));
        temporalProgram.SetUniform("warm", learnedFrames > 0 ? 1.0f : 0.0f);
        temporalProgram.SetUniform("stepSeconds", controls.step);
        fx::drawInto(quad, temporal.olderTarget());
        temporal.flip();
    }
    if (difference) {
        // Adapt 0 follows light changes over about 30 s, 1 over about 1 s;
        // something standing perfectly still is taken into the plate after
        // 60 s at Adapt 0, 5 s at 1.
        const double adaptSeconds = 30.0 * std::pow(1.0 / 30.0, static_cast<double>(controls.adapt));
        const float healAfter = static_cast<float>(60.0 * std::pow(1.0 / 12.0, static_cast<double>(controls.adapt)));
        ffglex::ScopedProgramUse use(plateProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(unitInput, source);
        units.Bind(unitPlate, plates.newestTarget().GetTextureId());
        units.Bind(unitMatte, temporal.newestTarget().GetTextureId());
        units.Bind(unitStats, statsTarget.GetTextureId());
        setCommon(plateProgram, frame, controls);
        plateProgram.SetUniformInt("plateTex", unitPlate);
        plateProgram.SetUniformInt("matteTex", unitMatte);
        plateProgram.SetUniformInt("statsTex", unitStats);
        plateProgram.SetUniform("statsTop", statsTop);
        plateProgram.SetUniform("learnWeight", learning() ? 1.0f / static_cast<float>(learnedFrames + 1) : 0.0f);
        plateProgram.SetUniform("adaptRate", shareFor(adaptSeconds, controls.step));
        plateProgram.SetUniform("healRate", shareFor(1.0, controls.step));
        plateProgram.SetUniform("healAfter", healAfter);
        fx::drawInto(quad, plates.olderTarget());
        plates.flip();
    }
    learnedFrames = std::min(learnedFrames + 1, kLearnFrames);
}

} // namespace alpha
