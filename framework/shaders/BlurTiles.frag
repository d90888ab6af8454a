#version 410 core
// One texel per 16x16 texels of the mask field: 1 where some texel of them,
// or one texel beside them, holds a coverage or a luma other than zero (or
// one that is not finite). The two blur passes write transparent black
// wherever no such texel lies within their reach, which TileSplit's margin
// adds: each reads 22 texels along its axis and one across, for bilinear
// rounding, so the pair reaches 23 texels each way, within two blocks.
out vec4 fragColor;
uniform sampler2D maskTex; // the mask pass's coverage (r) and luma (a)
uniform vec2 drawSize;     // the field, texels

const float blockSide = 16.0;

bool finite4(vec4 v) { return all(notEqual(floatBitsToUint(v) & uvec4(0x7f800000u), uvec4(0x7f800000u))); }

void main()
{
    ivec2 first = ivec2(clamp(floor(gl_FragCoord.xy) * blockSide - 1.0, vec2(0.0), drawSize - 1.0));
    ivec2 last = ivec2(clamp(floor(gl_FragCoord.xy) * blockSide + blockSide, vec2(0.0), drawSize - 1.0));
    bool busy = false;
    // A gather at the corner shared by texels (x, y) and (x + 1, y + 1)
    // returns those four.
    for (int y = first.y; y <= last.y && !busy; y += 2)
        for (int x = first.x; x <= last.x; x += 2) {
            vec2 at = (vec2(x, y) + 1.0) / drawSize;
            vec4 r = textureGather(maskTex, at, 0);
            vec4 a = textureGather(maskTex, at, 3);
            busy = busy || !finite4(r) || !finite4(a) || any(notEqual(r, vec4(0.0))) || any(notEqual(a, vec4(0.0)));
        }
    fragColor = vec4(busy ? 1.0 : 0.0);
}
