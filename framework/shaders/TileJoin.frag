#version 410 core
// One texel per tile of a split pass (TileSplit.h): 1 where any of the
// 16x16 blocks of pixels the tile touches, or of the blocks `margin` blocks
// around them, is busy.
out vec4 fragColor;
uniform sampler2D blocks; // the classifying program's
uniform float tileSide;   // pixels
uniform int margin;       // blocks
void main()
{
    ivec2 last = textureSize(blocks, 0) - 1;
    vec2 first = floor(gl_FragCoord.xy) * vec2(tileSide);
    ivec2 from = clamp(ivec2(first / 16.0) - margin, ivec2(0), last);
    ivec2 to = min(ivec2((first + vec2(tileSide) - 1.0) / 16.0) + margin, last);
    bool busy = false;
    for (int y = from.y; y <= to.y && !busy; ++y)
        for (int x = from.x; x <= to.x; ++x)
            busy = busy || texelFetch(blocks, ivec2(x, y), 0).r > 0.5;
    fragColor = vec4(busy ? 1.0 : 0.0);
}
