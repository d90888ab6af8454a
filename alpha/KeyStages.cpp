#include "alpha/KeyStages.h"

#include "gltoolkit/ScopedBindings.h"

#include "KeyShaders.h"
#include "PipelineShaders.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

namespace alpha {

namespace {

// The statistics target is at most this many texels across.
constexpr int kStatsSide = 64;
// The key is made at the picture's size up to the area of 480 x 270; larger
// pictures are keyed at that area (aspect kept) and the main draw stretches
// the matte over them: the passes then cost the same at any size.
constexpr double kKeyPixelBudget = 480.0 * 270.0;

// Units of the keyer's own passes.
enum PassUnit : GLuint { unitInput = 0, unitPlate = 1, unitMatte = 2, unitStats = 3, unitSource = 4 };

bool compile(ffglex::ShaderProgram& program, const char* body, int mode = 0)
{
    return program.Compile(pipeline_shaders::Fullscreen_vert, keyPassSource(body, mode));
}

fx::Size statsSizeFor(fx::Size key)
{
    const double aspect = static_cast<double>(key.width) / static_cast<double>(key.height);
    if (aspect >= 1.0)
        return {kStatsSide, std::clamp(static_cast<int>(std::lround(kStatsSide / aspect)), 1, kStatsSide)};
    return {std::clamp(static_cast<int>(std::lround(kStatsSide * aspect)), 1, kStatsSide), kStatsSide};
}

fx::Size keySizeFor(int width, int height)
{
    const double w = std::max(1, width), h = std::max(1, height);
    const double scale = std::min(1.0, std::sqrt(kKeyPixelBudget / (w * h)));
    return {std::max(8, static_cast<int>(std::lround(w * scale))), std::max(8, static_cast<int>(std::lround(h * scale)))};
}

// A Gaussian of `sigma` texels as five filtered taps: the centre and two
// on each side, each standing for a pair of neighbouring samples of the
// kernel (the filter weighs the two as the kernel does). The samples are a
// whole texel apart up to sigma 1.6 (exact), further apart above.
struct BlurTaps {
    float offsets[2];
    float weights[3]; // centre, then the two pairs (each side)
};

BlurTaps blurTaps(float sigma)
{
    const float stride = std::max(1.0f, sigma / 1.6f);
    auto kernel = [&](int i) {
        const float x = static_cast<float>(i) * stride;
        return std::exp(-0.5f * x * x / (sigma * sigma));
    };
    BlurTaps taps{};
    float total = kernel(0);
    taps.weights[0] = kernel(0);
    for (int pair = 0; pair < 2; ++pair) {
        const int i = 2 * pair + 1;
        const float a = kernel(i), b = kernel(i + 1);
        taps.offsets[pair] = stride * (static_cast<float>(i) * a + static_cast<float>(i + 1) * b) / (a + b);
        taps.weights[pair + 1] = a + b;
        total += 2.0f * (a + b);
    }
    for (float& weight : taps.weights)
        weight /= total;
    return taps;
}

// Share per frame of a follower with this time constant, for a frame step.
float shareFor(double seconds, float step) { return static_cast<float>(1.0 - std::exp(-step / seconds)); }

} // namespace

std::string keyPassSource(const char* body, int mode)
{
    return std::string(key_shaders::KeyHeader_glsl) + "#define KEY_MODE " + std::to_string(mode) + "\n" +
           key_shaders::KeyChroma_glsl + body;
}

const KeyPassText* keyPassTexts(int& count)
{
    static const KeyPassText texts[] = {
        {"stats", key_shaders::KeyStats_frag},       {"matte", key_shaders::KeyMatte_frag},
        {"blur", key_shaders::KeyBlur_frag},         {"temporal", key_shaders::KeyTemporal_frag},
        {"plate", key_shaders::KeyPlate_frag},       {"screen", key_shaders::KeyScreen_frag},
    };
    count = static_cast<int>(std::size(texts));
    return texts;
}

KeyBasis keyBasis(const float key[3])
{
    const float g = 0.57735027f;
    const float grey = (key[0] + key[1] + key[2]) * g;
    float k[3] = {key[0] - grey * g, key[1] - grey * g, key[2] - grey * g};
    const float length = std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
    KeyBasis basis{};
    if (length > 1e-4f) {
        for (int i = 0; i < 3; ++i)
            basis.e1[i] = k[i] / length;
    } else {
        // A grey key colour has no hue: green then.
        basis.e1[0] = -0.40824829f;
        basis.e1[1] = 0.81649658f;
        basis.e1[2] = -0.40824829f;
    }
    // e2 = grey x e1.
    basis.e2[0] = g * (basis.e1[2] - basis.e1[1]);
    basis.e2[1] = g * (basis.e1[0] - basis.e1[2]);
    basis.e2[2] = g * (basis.e1[1] - basis.e1[0]);
    basis.primary = key[1] >= key[0] && key[1] >= key[2] ? 1 : (key[2] >= key[0] ? 2 : 0);
    return basis;
}

bool KeyStages::start()
{
    // The passes every mode runs; each mode's own programs are compiled
    // when the mode is first used.
    return compile(blurProgram, key_shaders::KeyBlur_frag) && compile(temporalProgram, key_shaders::KeyTemporal_frag);
}

bool KeyStages::prepareMode(int mode)
{
    if (modeReady[mode])
        return true;
    if (modeBroken[mode])
        return false;
    bool ok = compile(mattePrograms[mode], key_shaders::KeyMatte_frag, mode);
    if (mode == modeDifference)
        ok = ok && compile(statsPrograms[mode], key_shaders::KeyStats_frag, mode) &&
             compile(plateProgram, key_shaders::KeyPlate_frag);
    if (mode == modeChroma)
        ok = ok && compile(statsPrograms[mode], key_shaders::KeyStats_frag, mode) &&
             compile(screenProgram, key_shaders::KeyScreen_frag);
    modeReady[mode] = ok;
    modeBroken[mode] = !ok;
    return ok;
}

void KeyStages::stop()
{
    for (ffglex::ShaderProgram* program :
         {&statsPrograms[0], &statsPrograms[1], &mattePrograms[0], &mattePrograms[1], &mattePrograms[2], &blurProgram,
          &temporalProgram, &plateProgram, &screenProgram})
        program->Release();
    statsTarget.Release();
    rawTarget.Release();
    blurTarget.Release();
    temporal.release();
    plates.release();
    keySize = {};
    learnedFrames = 0;
    for (int mode = 0; mode < 3; ++mode)
        modeReady[mode] = modeBroken[mode] = false;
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
    program.SetUniform("keyColour", controls.key[0], controls.key[1], controls.key[2]);
}

void KeyStages::run(const fx::FrameContext& frame, GLuint source, const KeyControls& controls)
{
    const fx::Size size = keySizeFor(static_cast<int>(frame.input->Width), static_cast<int>(frame.input->Height));
    if (!prepare(size))
        return;
    const ffglex::FullScreenQuad& quad = *frame.quad;
    const bool difference = controls.mode == modeDifference;
    const float plateReady = learning() ? 0.0f : 1.0f;
    const float statsTop = statsTopLevel();

    const int mode = std::clamp(controls.mode, 0, 2);
    // A mode whose programs do not compile keys nothing: the matte stays as it was.
    if (!prepareMode(mode))
        return;
    if (mode != modeLuma) {
        // Statistics: exposure against the plate, or where the screen is.
        ffglex::ShaderProgram& stats = statsPrograms[mode];
        ffglex::ScopedProgramUse use(stats.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(unitInput, source);
        units.Bind(unitPlate, plates.newestTarget().GetTextureId());
        units.Bind(unitMatte, temporal.newestTarget().GetTextureId());
        setCommon(stats, frame, controls);
        stats.SetUniformInt("plateTex", unitPlate);
        stats.SetUniformInt("matteTex", unitMatte);
        stats.SetUniform("plateReady", plateReady);
        stats.SetUniform("statsTexel", 1.0f / static_cast<float>(statsTarget.GetWidth()),
                         1.0f / static_cast<float>(statsTarget.GetHeight()));
        fx::drawInto(quad, statsTarget);
        units.Bind(unitStats, statsTarget.GetTextureId());
        glGenerateMipmap(GL_TEXTURE_2D);
    }
    if (mode == modeChroma) {
        // The screen's local colour into the plate pair, one tap for the
        // passes after.
        ffglex::ScopedProgramUse use(screenProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(unitStats, statsTarget.GetTextureId());
        setCommon(screenProgram, frame, controls);
        screenProgram.SetUniformInt("statsTex", unitStats);
        screenProgram.SetUniform("statsTop", statsTop);
        fx::drawInto(quad, plates.olderTarget());
        plates.flip();
    }
    {
        ffglex::ShaderProgram& matte = mattePrograms[mode];
        ffglex::ScopedProgramUse use(matte.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(unitInput, source);
        units.Bind(unitPlate, plates.newestTarget().GetTextureId());
        units.Bind(unitStats, statsTarget.GetTextureId());
        setCommon(matte, frame, controls);
        matte.SetUniformInt("plateTex", unitPlate);
        matte.SetUniformInt("statsTex", unitStats);
        matte.SetUniform("statsTop", statsTop);
        matte.SetUniform("threshold", controls.threshold);
        matte.SetUniform("shadows", controls.shadows);
        matte.SetUniform("tolerance", controls.tolerance);
        matte.SetUniform("softness", controls.softness);
        matte.SetUniform("lumaMin", controls.lumaMin);
        matte.SetUniform("lumaMax", controls.lumaMax);
        fx::drawInto(quad, rawTarget);
    }

    // Edge softness blurs, choke moves the edge within the blur.
    // A difference key always gets some: it closes pinholes the noise leaves.
    const float sigma = (difference ? 1.4f : 0.6f) + 4.0f * controls.edgeSoftness + 3.0f * std::fabs(controls.choke);
    const float texelU = 1.0f / static_cast<float>(keySize.width);
    const float texelV = 1.0f / static_cast<float>(keySize.height);
    const BlurTaps taps = blurTaps(sigma);
    auto setTaps = [&](ffglex::ShaderProgram& program) {
        program.SetUniform("tapOffsets", taps.offsets[0], taps.offsets[1]);
        program.SetUniform("tapWeights", taps.weights[0], taps.weights[1], taps.weights[2]);
    };
    {
        ffglex::ScopedProgramUse use(blurProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(unitSource, rawTarget.GetTextureId());
        blurProgram.SetUniformInt("src", unitSource);
        blurProgram.SetUniform("dir", texelU, 0.0f);
        setTaps(blurProgram);
        fx::drawInto(quad, blurTarget);
    }
    {
        // The same follow rule as the framework's stabiliser, per 1/60 s.
        const double follow =
            std::pow(static_cast<double>(0.9f * controls.smoothing), static_cast<double>(60.0f * controls.step));
        // A difference key is hardened around its middle; chroma and luma
        // keys keep their graded edges.
        const float ramp = difference ? 0.18f + 0.3f * controls.edgeSoftness : 0.5f;
        ffglex::ScopedProgramUse use(temporalProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(unitSource, blurTarget.GetTextureId());
        units.Bind(unitMatte, temporal.newestTarget().GetTextureId());
        setCommon(temporalProgram, frame, controls);
        temporalProgram.SetUniformInt("src", unitSource);
        temporalProgram.SetUniformInt("prevTex", unitMatte);
        temporalProgram.SetUniform("dir", 0.0f, texelV);
        setTaps(temporalProgram);
        // The ramp never reaches past 0 or 1, so choke moves the edge and
        // leaves the clear background and the solid inside as they are.
        const float centre = 0.5f + 0.45f * controls.choke;
        temporalProgram.SetUniform("centre", centre);
        temporalProgram.SetUniform("ramp", std::min({ramp, centre, 1.0f - centre}));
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
