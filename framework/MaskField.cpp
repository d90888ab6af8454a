/*
 * Builds the mask field every frame in three passes. The mask pass writes the source's coverage
 * into maskTarget. The blur runs horizontally into blurTarget and vertically back into maskTarget.
 * The smoothing pass blends that result with the previous field into the older half of fieldPair,
 * and then the pair flips. start must succeed before run, and resize must have given the targets a
 * size. warm counts the frames since the last resize so the smoothing can ease in.
 */
#include "framework/MaskField.h"

#include "framework/PassTimes.h"

#include "PipelineShaders.h"

namespace fx {

bool MaskField::start()
{
    const char* vertex = pipeline_shaders::Fullscreen_vert;
    if (!maskProgram.Compile(vertex, pipeline_shaders::Mask_frag) ||
        !blurProgram.Compile(vertex, pipeline_shaders::Blur_frag) ||
        !smoothProgram.Compile(vertex, pipeline_shaders::FieldSmooth_frag))
        return false;
    // Without them the blur draws every texel, as it always could.
    if (blurSplit.start(pipeline_shaders::BlurTiles_frag))
        tiledBlurProgram.Compile(TileSplit::vertexStage(vertex, "uv").c_str(), TileSplit::geometryStage("uv").c_str(),
                                 pipeline_shaders::Blur_frag);
    return true;
}

void MaskField::stop()
{
    maskProgram.Release();
    blurProgram.Release();
    tiledBlurProgram.Release();
    blurSplit.stop();
    smoothProgram.Release();
    maskTarget.Release();
    blurTarget.Release();
    fieldPair.release();
}

bool MaskField::resize(Size size)
{
    const auto w = static_cast<GLuint>(size.width);
    const auto h = static_cast<GLuint>(size.height);
    // All four targets are rebuilt at the same size and format. The first failure returns false
    // and leaves the later targets released.
    for (ffglex::RenderTarget* target : {&maskTarget, &blurTarget, &fieldPair.targets[0], &fieldPair.targets[1]}) {
        target->Release();
        if (!target->Create(w, h, GL_RGBA16F))
            return false;
    }
    // The smoothing starts over, because the field pair holds no earlier frames.
    warm.restart();
    return true;
}

void MaskField::run(const FrameContext& frame, GLuint source, bool smoothing)
{
    const ffglex::FullScreenQuad& quad = *frame.quad;
    markStagePart(partMask);
    {
        ffglex::ScopedProgramUse useProgram(maskProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(0, source);
        maskProgram.SetUniformInt("inputTexture", 0);
        maskProgram.SetUniform("maxUV", frame.maxU, frame.maxV);
        maskProgram.SetUniform("fieldTexel", frame.fieldTexelWidth(), frame.fieldTexelHeight());
        maskProgram.SetUniform("maskMode", frame.maskMode);
        maskProgram.SetUniform("lumaKey", frame.lumaKey);
        drawInto(quad, maskTarget);
    }
    markStagePart(partBlur);
    // The blur reads maskTarget and leaves its vertical result in maskTarget, so the smoothing
    // pass below reads the blurred mask from there.
    blur(frame);
    markStagePart(partSmooth);
    {
        ffglex::ScopedProgramUse useProgram(smoothProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(0, maskTarget.GetTextureId());
        units.Bind(1, fieldPair.newestTarget().GetTextureId());
        smoothProgram.SetUniformInt("curTex", 0);
        smoothProgram.SetUniformInt("prevTex", 1);
        // With smoothing on, amin is 1 - followFactor, so a followFactor of 0.8 gives 0.2. With
        // smoothing off it is 1.
        smoothProgram.SetUniform("amin", smoothing ? static_cast<float>(1.0 - frame.followFactor) : 1.0f);
        smoothProgram.SetUniform("warm", warm.warm());
        drawInto(quad, fieldPair.olderTarget());
    }
    // After the flip, the target just drawn is the newest: field() returns it, and the next frame
    // reads it as prevTex.
    fieldPair.flip();
    warm.step();
}

// Both passes of the blur. Where the coverage and the luma are zero
// throughout a pass's reach it writes transparent black, so both are drawn
// only over the tiles near the person (TileSplit.h), classified once from
// the mask pass's output.
void MaskField::blur(const FrameContext& frame)
{
    const ffglex::FullScreenQuad& quad = *frame.quad;
    const GLuint mask = maskTarget.GetTextureId();
    bool tiles = false;
    // Tiling is used only if the tiled program compiled. prepare runs with blurTarget bound, so it
    // classifies and clears that target's viewport from the mask pass's output.
    if (tiledBlurProgram.IsReady()) {
        ffglex::ScopedDrawTarget into(blurTarget.GetFramebufferId(), static_cast<GLsizei>(blurTarget.GetWidth()),
                                      static_cast<GLsizei>(blurTarget.GetHeight()));
        tiles = blurSplit.prepare(
            quad,
            [&](ffglex::ShaderProgram& classify, ffglex::ScopedTextureUnits& units) {
                units.Bind(0, mask);
                classify.SetUniformInt("maskTex", 0);
            },
            blurReachBlocks);
    }
    const auto pass = [&](GLuint from, const ffglex::RenderTarget& into, float dirX, float dirY, float index) {
        ffglex::ScopedDrawTarget bound(into.GetFramebufferId(), static_cast<GLsizei>(into.GetWidth()),
                                       static_cast<GLsizei>(into.GetHeight()));
        // The first pass's target was cleared by prepare.
        const bool tiled = tiles && (index < 0.5f || blurSplit.prepareAgain());
        ffglex::ShaderProgram& program = tiled ? tiledBlurProgram : blurProgram;
        ffglex::ScopedProgramUse useProgram(program.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(0, from);
        program.SetUniformInt("src", 0);
        program.SetUniform("dir", dirX, dirY);
        program.SetUniform("passIndex", index);
        if (tiled) {
            // Unit 0 holds the pass's input, so the tile texture goes on unit 1.
            blurSplit.draw(program, 1, quad);
            TileSplit::leaveProgram();
        } else {
            quad.Draw();
        }
    };
    // The horizontal pass steps one field texel in x. The vertical pass reads that result and
    // steps one texel in y.
    pass(mask, blurTarget, frame.fieldTexelWidth(), 0.0f, 0.0f);
    pass(blurTarget.GetTextureId(), maskTarget, 0.0f, frame.fieldTexelHeight(), 1.0f);
}

} // namespace fx
