/*
 * Runs GLSL snippets on the GPU for the shader-library tests. completeSource passes composed text
 * through a parameter-only quick-start effect, and expressionSource first wraps a single
 * expression in a main. run compiles the result, draws one full-screen quad into an RGBA32F target
 * and reads every pixel back as floats. The input texture is always on unit 0 as inputTexture, and
 * the probe's samplers follow on units 1, 2 and on. run compares GL state before and after, so
 * every helper here restores what it binds, and evaluateRow builds a one-row probe with one pixel
 * per input.
 */
#include "ShaderLibraryProbe.h"

#include "GLFixture.h"
#include "ModuleTestSupport.h"

#include "gltoolkit/FullScreenQuad.h"
#include "gltoolkit/RenderTarget.h"
#include "gltoolkit/ScopedBindings.h"
#include "gltoolkit/ShaderProgram.h"
#include "quickstart/Effect.h"
#include "quickstart/Param.h"
#include "programs/kit/GLStateSnapshot.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace shaderprobe {

// Registered on every ProbeEffect that expressionSource and run build, so the fragment preamble
// and run's vertex code come from the same parameter list.
const std::vector<std::string> kLibraryParams = {"Inertia", "Scope", "Mask_Source", "Luma_Key",
                                                 "Studio_3D", "Motion_Mode", "Motion"};

std::vector<std::string> gooParams()
{
    const hostkit::Module& goo = vesktest::veskGoo();
    std::vector<std::string> names;
    const ffgl::FFUInt32 count = goo.parameterCount().asUInt();
    // Asks the built module for each index from 0 to count - 1; a null name becomes an empty
    // string, so entry i always matches parameter i.
    for (ffgl::FFUInt32 i = 0; i < count; ++i) {
        const char* name = goo.parameterName(i).asText();
        names.emplace_back(name ? name : "");
    }
    return names;
}

namespace {

// A quick-start effect that only carries parameters, so its preamble is the
// one the framework's real effects are compiled with.
class ProbeEffect : public ffglqs::Effect {
public:
    explicit ProbeEffect(const std::vector<std::string>& paramNames)
    {
        // Registers one float parameter per name, starting at 0; in this file the effect is only
        // asked for source text and is never drawn itself.
        for (const std::string& name : paramNames)
            RegisterParam(ffglqs::Param::Create(name, 0.0f));
    }
};

// Binds the samplers from `index` on, each on its own unit, then draws; the
// scopes unwind in reverse so every unit gets its own binding back.
void bindAndDraw(const std::vector<Sampler>& samplers, size_t index, const std::function<void()>& draw)
{
    // Base case: every sampler from index on is now bound, and draw runs while all the scopes are
    // still alive.
    if (index == samplers.size()) {
        draw();
        return;
    }
    // The unit equals the sampler's position, matching the SetUniformInt loop in run; the scopes
    // are destroyed innermost first as the recursion returns.
    ffglex::ScopedActiveTextureUnit unit(static_cast<GLuint>(index));
    ffglex::Scoped2DTextureBinding binding(samplers[index].texture);
    bindAndDraw(samplers, index + 1, draw);
}

void setUniform(ffglex::ShaderProgram& program, const Uniform& u)
{
    const std::vector<float>& v = u.values;
    // Picks the SetUniform overload by component count: 1 sets a float, 2 a vec2, 3 a vec3, and
    // four values reach the default branch.
    switch (v.size()) {
    case 1:
        program.SetUniform(u.name.c_str(), v[0]);
        break;
    case 2:
        program.SetUniform(u.name.c_str(), v[0], v[1]);
        break;
    case 3:
        program.SetUniform(u.name.c_str(), v[0], v[1], v[2]);
        break;
    default:
        program.SetUniform(u.name.c_str(), v[0], v[1], v[2], v[3]);
        break;
    }
}

} // namespace

std::string completeSource(const std::vector<std::string>& params, const std::string& composed)
{
    // A temporary effect is built on each call only for its BuildFragmentSource, so the text gets
    // the preamble the framework's effects are compiled with.
    return ProbeEffect(params).BuildFragmentSource(composed);
}

// a is fetched with texelFetch at the pixel's integer coordinate, so with an input the size of the
// target each pixel sees exactly its own texel, unfiltered; p divides i_uv by maxUV, which run
// sets to (1, 1).
std::string expressionSource(const std::string& expression, const fx::CompositionSwitches& switches)
{
    // The expression's value is read back as it is, not as a picture.
    const std::string effect = "#define FX_RAW_OUTPUT\n"
                               "void main()\n{\n    vec4 a = texelFetch(inputTexture, ivec2(gl_FragCoord.xy), 0);\n"
                               "    vec2 p = i_uv / maxUV;\n    fragColor = " +
                               expression + ";\n}\n";
    // The effect is composed with the given switches first and completed afterwards, so the
    // expression runs inside the wrapper main that real effects get.
    return completeSource(kLibraryParams, fx::composeMainSource(effect, switches));
}

GLuint makeTexture(int width, int height, const Pixels& pixels)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // The scoped binding restores the previous 2D binding on return, which keeps run's state
    // comparison unaffected.
    ffglex::Scoped2DTextureBinding binding(texture);
    // Empty pixels pass nullptr, which allocates storage with undefined contents; otherwise pixels
    // needs width * height entries, with the first row at the bottom.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT,
                 pixels.empty() ? nullptr : pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

GLuint makeUniformTexture(int width, int height, const Pixel& value)
{
    // e.g. 8 by 8 fills the texture with 64 copies of value.
    return makeTexture(width, height, Pixels(static_cast<size_t>(width * height), value));
}

Pixels run(const Probe& probe)
{
    const size_t count = static_cast<size_t>(probe.width * probe.height);
    // Taken before any object is created, so differencesNow at the end sees everything the probe
    // touched.
    const hostkit::GLStateSnapshot before = hostkit::GLStateSnapshot::capture();

    ffglex::ShaderProgram program;
    ffglex::RenderTarget target;
    ffglex::FullScreenQuad quad;
    // The && chain stops at the first failure and skips the later Create calls; the Release calls
    // below still run on all three objects.
    const bool ready = program.Compile(ProbeEffect(kLibraryParams).GetVertexCode(), probe.fragmentSource) &&
                       target.Create(static_cast<GLuint>(probe.width), static_cast<GLuint>(probe.height), GL_RGBA32F) &&
                       quad.Create();
    // EXPECT rather than ASSERT, so the cleanup below still runs and an empty result is returned.
    EXPECT_TRUE(ready) << "probe shader, target or quad failed (see the log above)";

    // Created even when not ready, so the glDeleteTextures below always has a name to delete.
    const GLuint input =
        makeTexture(probe.width, probe.height, probe.input.empty() ? Pixels(count, Pixel{0, 0, 0, 0}) : probe.input);
    Pixels result;
    if (ready) {
        // inputTexture goes first, so it lands on unit 0.
        std::vector<Sampler> samplers = {{"inputTexture", input}};
        samplers.insert(samplers.end(), probe.samplers.begin(), probe.samplers.end());

        // Framebuffer, viewport and program are restored in reverse order when this block ends,
        // before cleanup and the state comparison.
        ffglex::ScopedFramebufferBinding framebuffer(target.GetFramebufferId());
        ffglex::ScopedViewport viewport;
        target.ApplyViewport();
        ffglex::ScopedProgramUse use(program.GetProgramId());
        // These defaults are set before probe.uniforms, so a probe uniform with the same name
        // overrides them.
        program.SetUniform("maxUV", 1.0f, 1.0f);
        program.SetUniform("resolution", static_cast<float>(probe.width), static_cast<float>(probe.height));
        program.SetUniform("time", 0.0f);
        for (size_t unit = 0; unit < samplers.size(); ++unit)
            program.SetUniformInt(samplers[unit].name.c_str(), static_cast<int>(unit));
        for (const Uniform& u : probe.uniforms)
            setUniform(program, u);
        bindAndDraw(samplers, 0, [&] { quad.Draw(); });

        result.resize(count);
        // Fills count RGBA floats row by row from the bottom; for evaluateRow's single row,
        // result[i] comes from input i.
        glReadPixels(0, 0, probe.width, probe.height, GL_RGBA, GL_FLOAT, result.data());
    }

    glDeleteTextures(1, &input);
    quad.Release();
    target.Release();
    program.Release();
    EXPECT_TRUE(vesktest::glOk());
    EXPECT_EQ(before.differencesNow(), "") << "the draw left GL state changed";
    return result;
}

Pixels evaluateRow(const std::string& expression, const Pixels& inputs, std::vector<Uniform> uniforms,
                   std::vector<Sampler> samplers, const fx::CompositionSwitches& switches)
{
    Probe probe;
    probe.fragmentSource = expressionSource(expression, switches);
    // One pixel per input along x with height left at 1, e.g. three inputs make a 3 x 1 target.
    probe.width = static_cast<int>(inputs.size());
    probe.input = inputs;
    probe.uniforms = std::move(uniforms);
    probe.samplers = std::move(samplers);
    return run(probe);
}

void expectNear(const Pixel& actual, const Pixel& expected, float tolerance, const std::string& what)
{
    for (size_t c = 0; c < 4; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << what << ", component " << c;
}

std::string describe(const Pixel& p)
{
    std::ostringstream out;
    out << "(" << p[0] << ", " << p[1] << ", " << p[2] << ", " << p[3] << ")";
    return out.str();
}

} // namespace shaderprobe
