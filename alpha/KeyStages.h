#pragma once
// The keyer's own stages, run once per frame after the framework's field
// passes: statistics of the frame against the learned plate (a small target
// whose mipmaps give the global exposure gain and the local screen colour),
// the raw matte, its spatial refinement, its temporal smoothing and the
// update of the learned background plate. Everything stays on the GPU.
//
// All targets have the key size (the input picture, no larger than the
// area of 1920 x 1080) and are addressed in picture uv 0..1.

#include "framework/FrameContext.h"
#include "framework/RenderSizes.h"
#include "framework/StageTargets.h"
#include "gltoolkit/ShaderProgram.h"

#include <string>

namespace alpha {

// The option indices of "Mode" and "View".
enum KeyMode : int { modeDifference = 0, modeChroma = 1, modeLuma = 2 };
enum KeyView : int { viewKeyed = 0, viewMatte = 1, viewPlate = 2 };

// What the parameters ask of this frame, in their own ranges.
struct KeyControls {
    int mode = modeDifference;
    float threshold = 0.5f;
    float shadows = 0.5f;
    float adapt = 0.5f;
    float key[3] = {0.1f, 0.8f, 0.2f};
    float tolerance = 0.3f;
    float softness = 0.5f;
    float lumaMin = 0.08f;
    float lumaMax = 0.2f;
    float choke = 0.0f;
    float edgeSoftness = 0.0f;
    float smoothing = 0.5f;
    // Seconds since the last frame, as the framework's clock measured it.
    float step = 1.0f / 60.0f;
};

// The key colour's chroma direction e1, the direction across it e2 (both
// orthogonal to grey) and its strongest channel: what keyBasis and despill in
// KeyChroma.glsl work out, for the main draw's uniforms.
struct KeyBasis {
    float e1[3];
    float e2[3];
    int primary;
};
KeyBasis keyBasis(const float key[3]);

// The fragment source of one of the keyer's passes (a text of
// alpha/shaders/) for a mode: the shared header, the mode's define and the
// chroma helpers in front of it.
std::string keyPassSource(const char* body, int mode);
// The pass texts, by name, for the offline shader check.
struct KeyPassText {
    const char* name;
    const char* body;
};
const KeyPassText* keyPassTexts(int& count);

class KeyStages {
public:
    bool start();
    void stop();

    // Starts learning the plate again from the next frame on.
    void learn() { learnedFrames = 0; }

    void run(const fx::FrameContext& frame, GLuint source, const KeyControls& controls);

    // For the main draw; 0 while they do not exist. The plate pair holds the
    // learned plate for a difference key, the screen's local colour for a
    // chroma key.
    GLuint matte() const { return temporal.bothExist() ? temporal.newestTarget().GetTextureId() : 0; }
    GLuint plate() const { return plates.bothExist() ? plates.newestTarget().GetTextureId() : 0; }
    bool learning() const { return learnedFrames < kLearnFrames; }

    // Frames averaged into a fresh plate.
    static constexpr int kLearnFrames = 24;

private:
    bool prepare(fx::Size size);
    // Compiles the programs of a mode on its first use.
    bool prepareMode(int mode);
    // The mipmap level of the stats target that holds one texel.
    float statsTopLevel() const { return static_cast<float>(statsLevels - 1); }
    void setCommon(ffglex::ShaderProgram& program, const fx::FrameContext& frame, const KeyControls& controls) const;

    // Per mode where the passes differ: difference, chroma (and luma for the matte).
    ffglex::ShaderProgram statsPrograms[2], mattePrograms[3];
    ffglex::ShaderProgram blurProgram, temporalProgram, plateProgram, screenProgram;
    ffglex::RenderTarget statsTarget;
    int statsLevels = 1;
    ffglex::RenderTarget rawTarget, blurTarget;
    fx::TargetPair temporal, plates;
    fx::Size keySize;
    int learnedFrames = 0;
    bool modeReady[3] = {false, false, false};
    bool modeBroken[3] = {false, false, false};
};

} // namespace alpha
