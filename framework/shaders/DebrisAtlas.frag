#version 410 core
// The piece atlas: 12 x 8 tiles of 32 x 32 texels, tile i for piece i. A tile
// takes the patch of the effect picture under its piece on the frame the
// piece spawns and keeps it for the piece's whole life.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;
uniform sampler2D prevAtlas;
uniform sampler2D s0Tex;
uniform sampler2D s2Tex;
uniform float aspect;

void main()
{
    vec2 grid = uv * vec2(12.0, 8.0);
    vec2 tile = floor(grid);
    int piece = clamp(int(tile.y) * 12 + int(tile.x), 0, 95);
    vec4 S2 = texelFetch(s2Tex, ivec2(piece, 0), 0);
    if (S2.b < 0.5) {
        fragColor = texture(prevAtlas, uv);
        return;
    }
    vec4 S0 = texelFetch(s0Tex, ivec2(piece, 0), 0);
    vec2 loc = fract(grid) * 2.0 - 1.0;
    fragColor = texture(fxTex, S0.xy + loc * S2.x * vec2(1.0 / aspect, 1.0));
}
