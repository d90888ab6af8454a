#pragma once
// The effect's main draw split by tiles (TileSplit.h). An effect may promise
// that its main picture is transparent black wherever the person mask is
// zero and the mask field's wide blur (blue) is at most a limit
// (EffectConfig::emptyBelowWideBlur); MainTiles.frag marks the blocks in
// which some pixel's bilinear taps may reach a mask above zero or a blur
// above the limit, and only their tiles are shaded.

#include "framework/FrameContext.h"
#include "framework/TileSplit.h"

#include <string>

namespace fx {

class MainTiles {
public:
    bool start();
    void stop() { split.stop(); }

    // The stages of the main program's split variant, from the effect's
    // vertex code.
    static std::string vertexStage(const std::string& effectVertexCode);
    static std::string geometryStage();

    // Classifies for a main draw over the bound draw framebuffer's viewport
    // and clears that viewport; false when the draw is not split this frame.
    // `source` and `field` are what the main draw samples; `sourceBlocks`,
    // when not 0, the source's blocks from the stabiliser's split (the
    // source is transparent black wherever one is 0), read instead of the
    // source itself.
    bool prepare(const FrameContext& frame, GLuint source, GLuint sourceBlocks, GLuint field, float blurLimit);
    void draw(ffglex::ShaderProgram& program, GLuint tilesUnit, const ffglex::FullScreenQuad& quad) const;
    GLuint tileTexture() const { return split.tileTexture(); }

private:
    TileSplit split;
};

} // namespace fx
