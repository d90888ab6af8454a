/*
 * Connects the main draw to a TileSplit. start compiles the classifier, prepare binds what the
 * main draw samples together with the keying uniforms and then classifies, and draw shades only
 * the marked tiles. In each frame prepare comes before draw.
 */
#include "framework/MainTiles.h"

#include "framework/PassTimes.h"

#include "PipelineShaders.h"

namespace fx {

bool MainTiles::start() { return split.start(pipeline_shaders::MainTiles_frag); }

std::string MainTiles::vertexStage(const std::string& effectVertexCode)
{
    return TileSplit::vertexStage(effectVertexCode, "i_uv");
}

std::string MainTiles::geometryStage() { return TileSplit::geometryStage("i_uv"); }

bool MainTiles::prepare(const FrameContext& frame, GLuint source, GLuint sourceBlocks, GLuint field,
                        float blurLimit)
{
    // Without a source or a field there is nothing to classify, so the draw is not split.
    if (source == 0 || field == 0)
        return false;
    markStagePart(partMainTiles);
    return split.prepare(*frame.quad, [&](ffglex::ShaderProgram& program, ffglex::ScopedTextureUnits& units) {
        units.Bind(0, source);
        units.Bind(1, field);
        program.SetUniformInt("source", 0);
        program.SetUniformInt("field", 1);
        units.Bind(2, sourceBlocks);
        program.SetUniformInt("sourceBlocks", 2);
        // When sourceBlocks is 0 this flag is 0, so the classifier reads the source rather than
        // unit 2.
        program.SetUniform("useSourceBlocks", sourceBlocks != 0 ? 1.0f : 0.0f);
        program.SetUniform("maxUV", frame.maxU, frame.maxV);
        program.SetUniform("maskMode", frame.maskMode);
        program.SetUniform("lumaKey", frame.lumaKey);
        program.SetUniform("blurLimit", blurLimit);
    });
}

void MainTiles::draw(ffglex::ShaderProgram& program, GLuint tilesUnit, const ffglex::FullScreenQuad& quad) const
{
    markStagePart(partMainDraw);
    split.draw(program, tilesUnit, quad);
}

} // namespace fx
