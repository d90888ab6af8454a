#pragma once
// Evaluates shader text on the GPU for the shader-library tests: a composed
// source is completed by the real quick-start preamble, drawn once over a
// small RGBA32F target and read back. The input texture has the target's
// size, so each pixel reads its own input texel.

#include "framework/Composition.h"
#include "gltoolkit/GL.h"

#include <array>
#include <limits>
#include <string>
#include <vector>

namespace shaderprobe {

using Pixel = std::array<float, 4>;
using Pixels = std::vector<Pixel>;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The parameter uniforms the common library and the wrapper main read.
extern const std::vector<std::string> kLibraryParams;
// Goo's parameters, in the order its instances declare them, as the built
// module tells a host.
std::vector<std::string> gooParams();

struct Uniform {
    std::string name;
    std::vector<float> values; // one to four components
};

struct Sampler {
    std::string name;
    GLuint texture;
};

struct Probe {
    std::string fragmentSource; // complete
    int width = 1;
    int height = 1;
    Pixels input;                  // empty: transparent black
    std::vector<Uniform> uniforms; // after maxUV (1, 1), resolution and time 0
    std::vector<Sampler> samplers; // on units 1, 2, ... (the input is on unit 0)
};

// The composed text completed as the quick-start layer completes it for an
// effect with these parameters.
std::string completeSource(const std::vector<std::string>& params, const std::string& composed);

// A complete source whose pixel writes `expression`, with `a` its input texel
// and `p` its uv 0..1.
std::string expressionSource(const std::string& expression, const fx::CompositionSwitches& switches = {});

// Textures for samplers, RGBA32F with linear filtering and clamped edges.
// The caller deletes them.
GLuint makeTexture(int width, int height, const Pixels& pixels);
GLuint makeUniformTexture(int width, int height, const Pixel& value);

// Draws the probe once and reads the target back; empty when a step failed
// (the failure is recorded). Also records GL errors and any GL state the draw
// left changed. Every GL object made here is released here.
Pixels run(const Probe& probe);

// A row of pixels, one per input, each evaluating `expression`.
Pixels evaluateRow(const std::string& expression, const Pixels& inputs, std::vector<Uniform> uniforms = {},
                   std::vector<Sampler> samplers = {}, const fx::CompositionSwitches& switches = {});

void expectNear(const Pixel& actual, const Pixel& expected, float tolerance, const std::string& what);
std::string describe(const Pixel& p);

} // namespace shaderprobe
