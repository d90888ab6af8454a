#pragma once
// A full-screen pass shaded only in the tiles where it can write anything
// but transparent black, all on the GPU, nothing read back. The pass's user
// knows from its inputs where its program writes transparent black, and
// says so with a small classifying program: one texel per 16x16 block of
// the target, red 1 where the block may hold anything else. Then:
//
// - TileJoin.frag marks each square tile (16 pixels or more, at most 256 of
//   them, 64 pixels at 1280x720) that holds a busy block;
// - the target's viewport is cleared to transparent black, what the program
//   writes in the other tiles;
// - the pass's program, with a geometry stage (TileSplit.geom), is drawn
//   once per batch of 16 tiles: one viewport per tile of the batch, each the
//   target's viewport with the tile as its scissor box, and the geometry
//   stage passes the full-screen triangles on to the viewports of the busy
//   tiles only. The triangles are those of one plain draw, so each shaded
//   pixel gets the same inputs and the same colour, bit for bit, and a
//   rasteriser shades none of the empty tiles. (On llvmpipe a fragment
//   shader costs the same whether a branch, a discard or a depth or stencil
//   test drops its pixels; only pixels never rasterised are saved.)
//
// Users: the effect's main draw (MainTiles.h), the stabiliser, the mask
// field's blur and the body physics (its gradient pass through drawBordered).

#include "framework/RenderSizes.h"
#include "gltoolkit/FullScreenQuad.h"
#include "gltoolkit/RenderTarget.h"
#include "gltoolkit/ScopedBindings.h"
#include "gltoolkit/ShaderProgram.h"

#include <functional>
#include <string>

namespace fx {

constexpr int tileBlockSide = 16;

class TileSplit {
public:
    // Builds the classifying program (a fragment shader run over the blocks,
    // with Fullscreen.vert) and the join; without them nothing is split.
    bool start(const char* classifyFragment);
    void stop();
    bool ready() const { return classifyProgram.IsReady() && joinProgram.IsReady(); }

    // The vertex and geometry stages of a split program whose vertex stage
    // `vertexCode` hands the fragment stage the varying `varying`.
    static std::string vertexStage(const std::string& vertexCode, const char* varying);
    static std::string geometryStage(const char* varying);

    // Classifies the tiles of the bound draw framebuffer's viewport and
    // clears that viewport. `bindInputs` binds what the classifying program
    // reads and sets its uniforms, on the units given (drawSize, the
    // viewport's size in pixels, is set here). A tile is busy when a block
    // within `marginBlocks` blocks of it is: a classifying program may mark
    // where its input is busy and leave the pass's reach to the margin.
    // False, with nothing changed, when the split cannot be made: the pass
    // then draws as usual.
    bool prepare(const ffglex::FullScreenQuad& quad,
                 const std::function<void(ffglex::ShaderProgram&, ffglex::ScopedTextureUnits&)>& bindInputs,
                 int marginBlocks = 0);
    // Clears the bound draw framebuffer's viewport for another pass over the
    // tiles of the last prepare, whose classes it must share. False, with
    // nothing changed, when that viewport is not the last prepare's.
    bool prepareAgain();
    // Draws `quad` with `program` (built with the stages above, in use, its
    // other uniforms set) over the busy tiles that prepare marked, reading
    // the tile classes on `tilesUnit`. Viewports and scissor state are as
    // before afterwards.
    void draw(ffglex::ShaderProgram& program, GLuint tilesUnit, const ffglex::FullScreenQuad& quad) const
    {
        drawBordered(program, tilesUnit, quad, 0);
    }
    // The same into a target that is `border` pixels larger on every side
    // than the last prepare's viewport, which sits at its middle: the whole
    // target is the viewport, the tiles are shifted by `border`, and the
    // tiles on an edge reach through the border to the target's edge. The
    // user clears the target first.
    void drawBordered(ffglex::ShaderProgram& program, GLuint tilesUnit, const ffglex::FullScreenQuad& quad,
                      int border) const;
    // Unbinds the split program, still in use after draw, before its user's
    // scope binds the earlier program again: Mesa keeps a deleted program
    // with a geometry stage alive when the program bound next has none, so
    // the way back goes through no program.
    static void leaveProgram() { glUseProgram(0); }
    // One RGBA8 texel per tile of the last prepare: red 1 where the program
    // runs. For tests.
    GLuint tileTexture() const { return tiles.GetTextureId(); }
    // The classifying program's blocks of the last prepare, one RGBA8 texel
    // per 16x16 pixels of the target: red 1 where the pass may write
    // anything but transparent black.
    GLuint blockTexture() const { return blocks.GetTextureId(); }

private:
    void clearViewport() const;

    ffglex::ShaderProgram classifyProgram;
    ffglex::ShaderProgram joinProgram;
    ffglex::RenderTarget blocks; // the classifying program's: one texel per block
    ffglex::RenderTarget tiles;  // TileJoin.frag: one texel per tile
    GLint viewport[4] = {0, 0, 0, 0};
    int batchSize = 0;
    int tilesWide = 0, tilesHigh = 0;
    int tileSide = 0;
    bool prepared = false;
};

} // namespace fx
