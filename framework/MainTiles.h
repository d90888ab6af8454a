#pragma once
// The main draw shaded only where the effect can draw something. An effect
// may promise that its main picture is transparent black wherever the person
// mask is zero and the mask field's wide blur (blue) is at most a limit
// (EffectConfig::emptyBelowWideBlur). Its main draw is then split by square
// tiles of 16 pixels or more (at most 256 of them, 64 pixels at 1280x720),
// all on the GPU, nothing read back:
//
// - MainTiles.frag marks each 16x16 block of pixels in which some pixel's
//   bilinear taps may reach a mask above zero or a blur above the limit,
//   MainTilesJoin.frag each tile that holds such a block;
// - the destination's viewport is cleared to transparent black, what the
//   program writes in every other tile;
// - the main program, with a geometry stage (MainTiles.geom), is drawn once
//   per batch of 16 tiles: one viewport per tile of the batch, each the
//   destination's viewport with the tile as its scissor box, and the
//   geometry stage passes the full-screen triangles on to the viewports of
//   the busy tiles only. The triangles are those of one plain draw, so each
//   shaded pixel gets the same inputs and the same colour, bit for bit, and
//   a rasteriser shades none of the empty tiles. (On llvmpipe a fragment
//   shader costs the same whether a branch, a discard or a depth or stencil
//   test drops its pixels; only pixels never rasterised are saved.)

#include "framework/FrameContext.h"
#include "gltoolkit/RenderTarget.h"
#include "gltoolkit/ShaderProgram.h"

#include <string>

namespace fx {

class MainTiles {
public:
    // Builds the tile passes' programs; without them the draw is never split.
    bool start();
    void stop();

    // The main program's vertex stage and the geometry stage of the split
    // draw, for a program built from the effect's vertex code and `fragment`.
    static std::string vertexStage(const std::string& effectVertexCode);
    static const char* geometryStage();

    // Marks the tiles for a main draw over the bound draw framebuffer's
    // viewport and clears that viewport. False (and nothing changed) when
    // the split cannot be made: the main draw then goes on as one plain draw.
    // `source` and `field` are what the main draw samples.
    bool prepare(const FrameContext& frame, GLuint source, GLuint field, float blurLimit);
    // Draws `quad` with `program` (built with the stages above and in use,
    // its other uniforms set) over the busy tiles that prepare marked.
    // Viewports and scissor state are as before afterwards.
    void draw(ffglex::ShaderProgram& program, GLuint tilesUnit, const ffglex::FullScreenQuad& quad) const;
    // One RGBA8 texel per tile of the last prepare: red 1 where the main
    // program runs. For tests.
    GLuint tileTexture() const { return tiles.GetTextureId(); }

private:
    ffglex::ShaderProgram classifyProgram;
    ffglex::ShaderProgram joinProgram;
    ffglex::RenderTarget blocks; // MainTiles.frag: 16x16 pixels per texel
    ffglex::RenderTarget tiles;  // MainTilesJoin.frag: one texel per tile
    GLint viewport[4] = {0, 0, 0, 0};
    int batchSize = 0;
    int tilesWide = 0, tilesHigh = 0;
    int tileWidth = 0, tileHeight = 0;
};

} // namespace fx
