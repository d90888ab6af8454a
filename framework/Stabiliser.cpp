/*
 * Keeps a temporally smoothed copy of the host input in a ping-pong pair: each active frame blends
 * the input with the previous copy into the older target, then flips. Targets are remade when the
 * stabilised size changes or an earlier creation failed, and either event restarts the warm-up.
 * Per-frame flags record what happened for the reveal trail. When the tiled program is ready, the
 * input samples plainly and the split prepares, only busy blocks are shaded. stop forgets the
 * size, so the next active frame remakes the targets.
 */
#include "framework/Stabiliser.h"

#include "framework/PassTimes.h"

#include "gltoolkit/ScopedBindings.h"

#include "PipelineShaders.h"

namespace fx {

// Only the plain program is required; failure of the tiled pieces leaves the full-quad draw.
bool Stabiliser::start()
{
    if (!program.Compile(pipeline_shaders::Fullscreen_vert, pipeline_shaders::Stabilise_frag))
        return false;
    // Without them the stage draws every pixel, as it always could.
    if (split.start(pipeline_shaders::StabiliseTiles_frag))
        tiledProgram.Compile(TileSplit::vertexStage(pipeline_shaders::Fullscreen_vert, "uv").c_str(),
                             TileSplit::geometryStage("uv").c_str(), pipeline_shaders::Stabilise_frag);
    return true;
}

void Stabiliser::stop()
{
    program.Release();
    tiledProgram.Release();
    split.stop();
    pair.release();
    targetSize = {};
    wasActive = false;
}

GLuint Stabiliser::run(const FrameContext& frame, bool active)
{
    // The flags are cleared first, so the getters describe only this frame, inactive frames
    // included.
    ranThisFrame = false;
    splitThisFrame = false;
    restartedThisFrame = false;
    remadeThisFrame = false;
    if (!active) {
        wasActive = false;
        return frame.input->Handle;
    }
    // Coming back on after being off, the pair holds stale history, so the warm-up starts over.
    if (!wasActive) {
        warm.restart();
        restartedThisFrame = true;
    }
    wasActive = true;

    const Size size = stabSize(frame.input->HardwareWidth, frame.input->HardwareHeight, frame.renderScale,
                               frame.renderSize);
    if (size != targetSize || !pair.bothExist()) {
        pair.release();
        const auto w = static_cast<GLuint>(size.width);
        const auto h = static_cast<GLuint>(size.height);
        // New targets start transparent: during the pass-through frames the
        // colour of faded pixels is read from them.
        if (pair.targets[0].Create(w, h, GL_RGBA8) && pair.targets[1].Create(w, h, GL_RGBA8)) {
            pair.targets[0].Clear();
            pair.targets[1].Clear();
        }
        // The size is recorded even when creation failed; bothExist then stays false, so the next
        // frame tries again and this one returns the input.
        targetSize = size;
        warm.restart();
        restartedThisFrame = true;
        remadeThisFrame = true;
        if (!pair.bothExist())
            return frame.input->Handle;
    }

    markStagePart(partStabilise);
    {
        // Drawing into the older target while reading the newest as previous keeps the render
        // target and the sampled texture distinct.
        const ffglex::RenderTarget& target = pair.olderTarget();
        ffglex::ScopedDrawTarget into(target.GetFramebufferId(), static_cast<GLsizei>(target.GetWidth()),
                                      static_cast<GLsizei>(target.GetHeight()));
        const GLuint input = frame.input->Handle;
        const GLuint previous = pair.newestTarget().GetTextureId();
        const bool tiles = tiledProgram.IsReady() && plainSampling(input) &&
                           split.prepare(*frame.quad, [&](ffglex::ShaderProgram& classify,
                                                          ffglex::ScopedTextureUnits& units) {
                               units.Bind(0, input);
                               units.Bind(1, previous);
                               classify.SetUniformInt("inputTexture", 0);
                               classify.SetUniformInt("prevTex", 1);
                           });
        splitThisFrame = tiles;
        ffglex::ShaderProgram& drawn = tiles ? tiledProgram : program;
        ffglex::ScopedProgramUse useProgram(drawn.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(0, input);
        units.Bind(1, previous);
        drawn.SetUniformInt("inputTexture", 0);
        drawn.SetUniformInt("prevTex", 1);
        // Example: a followFactor of 0.8 gives an amin of 0.2.
        drawn.SetUniform("amin", static_cast<float>(1.0 - frame.followFactor));
        drawn.SetUniform("warm", warm.warm());
        if (tiles) {
            split.draw(drawn, 2, *frame.quad);
            TileSplit::leaveProgram();
        } else {
            frame.quad->Draw();
        }
    }
    // After the flip, newest is the copy just drawn, which both the return value and newest() hand
    // on.
    pair.flip();
    warm.step();
    ranThisFrame = true;
    return pair.newestTarget().GetTextureId();
}

// Mipmapped filters, wrapping other than clamp-to-edge, or any swizzle make the tiled path
// unusable, so these return false.
bool Stabiliser::plainSampling(GLuint texture)
{
    ffglex::Scoped2DTextureBinding binding(texture);
    const auto parameter = [](GLenum name) {
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
        return value;
    };
    const auto single = [](GLint filter) { return filter == GL_NEAREST || filter == GL_LINEAR; };
    return single(parameter(GL_TEXTURE_MIN_FILTER)) && single(parameter(GL_TEXTURE_MAG_FILTER)) &&
           parameter(GL_TEXTURE_WRAP_S) == GL_CLAMP_TO_EDGE && parameter(GL_TEXTURE_WRAP_T) == GL_CLAMP_TO_EDGE &&
           parameter(GL_TEXTURE_SWIZZLE_R) == GL_RED && parameter(GL_TEXTURE_SWIZZLE_G) == GL_GREEN &&
           parameter(GL_TEXTURE_SWIZZLE_B) == GL_BLUE && parameter(GL_TEXTURE_SWIZZLE_A) == GL_ALPHA;
}

} // namespace fx
