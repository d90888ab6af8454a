#version 410 core
// A pass drawn over the busy tiles only (TileSplit.h). Each triangle goes on
// unchanged, once for every busy tile of this batch, to the viewport whose
// scissor box is that tile: the same vertices as one plain draw, so every
// pixel gets the same inputs, and a rasteriser shades nothing outside the
// busy tiles. fxPassUV is replaced by the name of the pass's varying.
layout(triangles) in;
layout(triangle_strip, max_vertices = 48) out;
in vec2 fxVertexUV[];
out vec2 fxPassUV;
uniform sampler2D fxTiles;
uniform int fxFirstTile;
uniform int fxBatchSize;
void main()
{
    ivec2 count = textureSize(fxTiles, 0);
    for (int b = 0; b < fxBatchSize; ++b) {
        int tile = fxFirstTile + b;
        if (tile >= count.x * count.y || texelFetch(fxTiles, ivec2(tile % count.x, tile / count.x), 0).r < 0.5)
            continue;
        for (int k = 0; k < 3; ++k) {
            gl_Position = gl_in[k].gl_Position;
            fxPassUV = fxVertexUV[k];
            gl_ViewportIndex = b;
            EmitVertex();
        }
        EndPrimitive();
    }
}
