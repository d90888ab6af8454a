#version 410 core
// One texel per 16x16 pixels of the stabilised picture: 1 where some pixel
// of them may come out other than transparent black, that is where a
// bilinear tap of the input or of the last stabilised picture may reach an
// alpha other than zero. Both are looked at two by two with gathers, one
// texel wider on each side for rounding; a texel that is not finite marks
// its pixels too.
out vec4 fragColor;
uniform sampler2D inputTexture; // sampled over all of it, as Stabilise.frag does
uniform sampler2D prevTex;
uniform vec2 drawSize;          // the stabilised picture, pixels

const float blockSide = 16.0;

bool finite4(vec4 v) { return all(notEqual(floatBitsToUint(v) & uvec4(0x7f800000u), uvec4(0x7f800000u))); }

bool alphaMayShow(sampler2D tex, vec2 uv0, vec2 uv1)
{
    vec2 size = vec2(textureSize(tex, 0));
    ivec2 first = ivec2(clamp(floor(uv0 * size - 0.5) - 1.0, vec2(0.0), size - 1.0));
    ivec2 last = ivec2(clamp(floor(uv1 * size - 0.5) + 2.0, vec2(0.0), size - 1.0));
    bool busy = false;
    // A gather at the corner shared by texels (x, y) and (x + 1, y + 1)
    // returns those four.
    for (int y = first.y; y <= last.y && !busy; y += 2)
        for (int x = first.x; x <= last.x; x += 2) {
            vec4 a = textureGather(tex, (vec2(x, y) + 1.0) / size, 3);
            busy = busy || !finite4(a) || any(notEqual(a, vec4(0.0)));
        }
    return busy;
}

void main()
{
    vec2 first = floor(gl_FragCoord.xy) * blockSide;
    vec2 uv0 = first / drawSize;
    vec2 uv1 = min(first + blockSide, drawSize) / drawSize;
    bool busy = alphaMayShow(prevTex, uv0, uv1) || alphaMayShow(inputTexture, uv0, uv1);
    fragColor = vec4(busy ? 1.0 : 0.0);
}
