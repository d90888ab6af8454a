#version 410 core
// One texel per tile of the split main draw: 1 where any of the 16x16 blocks
// of pixels the tile touches is busy.
out vec4 fragColor;
uniform sampler2D blocks; // MainTiles.frag
uniform vec2 tileSize;    // pixels
void main()
{
    ivec2 last = textureSize(blocks, 0) - 1;
    vec2 first = floor(gl_FragCoord.xy) * tileSize;
    ivec2 from = min(ivec2(first / 16.0), last);
    ivec2 to = min(ivec2((first + tileSize - 1.0) / 16.0), last);
    bool busy = false;
    for (int y = from.y; y <= to.y && !busy; ++y)
        for (int x = from.x; x <= to.x; ++x)
            busy = busy || texelFetch(blocks, ivec2(x, y), 0).r > 0.5;
    fragColor = vec4(busy ? 1.0 : 0.0);
}
