#version 410 core
// One texel per 16x16 pixels of the main draw: 1 where some pixel of them
// may see a person mask above zero or a wide blur above the effect's limit
// through its bilinear taps, 0 where the effect's main program is known to
// write transparent black. Every texel a tap can reach is looked at, one
// texel wider on each side for rounding, two by two with gathers; a texel in
// doubt (not finite, negative alpha) marks its pixels.
out vec4 fragColor;
uniform sampler2D source;   // the frame source, as the main draw samples it
uniform sampler2D field;    // the mask field
uniform vec2 maxUV;         // used part of the source, in its uv
uniform vec2 drawSize;      // main draw, pixels
uniform float maskMode;     // 0 alpha, 1 luma key
uniform float lumaKey;
uniform float blurLimit;
// The stabiliser's blocks of the source, 16x16 of its texels each, when it
// drew the source by tiles: the source is transparent black wherever one is
// 0, so those are read instead of the source's own texels.
uniform sampler2D sourceBlocks;
uniform float useSourceBlocks;

const float blockSide = 16.0;

bool finite4(vec4 v) { return all(notEqual(floatBitsToUint(v) & uvec4(0x7f800000u), uvec4(0x7f800000u))); }

// Texels of a texture of `size` that bilinear taps at uv in [uv0, uv1],
// scaled by `scale`, can reach: xy the first, zw the last.
ivec4 reach(vec2 uv0, vec2 uv1, vec2 scale, vec2 size)
{
    vec2 first = floor(uv0 * scale * size - 0.5) - 1.0;
    vec2 last = floor(uv1 * scale * size - 0.5) + 2.0;
    return ivec4(clamp(first, vec2(0.0), size - 1.0), clamp(last, vec2(0.0), size - 1.0));
}

// Four texels of the source through which the mask may be above zero. A
// tap's colour is a mix of its texels weighted by their alpha, so without
// negative alpha its luma is at most the largest luma among its texels with
// alpha.
bool maskMayShow(vec2 at)
{
    vec4 a = textureGather(source, at, 3);
    if (!finite4(a) || any(lessThan(a, vec4(0.0))))
        return true;
    if (maskMode < 0.5)
        return any(greaterThan(a, vec4(0.0)));
    if (!any(greaterThan(a, vec4(0.0))))
        return false;
    vec4 r = textureGather(source, at, 0);
    vec4 g = textureGather(source, at, 1);
    vec4 b = textureGather(source, at, 2);
    vec4 y = 0.299 * r + 0.587 * g + 0.114 * b;
    return lumaKey < 0.05 || !finite4(y) || any(greaterThan(y, (lumaKey - 0.05) * a));
}

void main()
{
    vec2 first = floor(gl_FragCoord.xy) * blockSide;
    vec2 uv0 = first / drawSize;
    vec2 uv1 = min(first + blockSide, drawSize) / drawSize;

    // A gather at the corner shared by texels (x, y) and (x + 1, y + 1)
    // returns those four.
    bool busy = false;
    vec2 fieldSize = vec2(textureSize(field, 0));
    ivec4 f = reach(uv0, uv1, vec2(1.0), fieldSize);
    for (int y = f.y; y <= f.w && !busy; y += 2)
        for (int x = f.x; x <= f.z; x += 2) {
            vec4 v = textureGather(field, (vec2(x, y) + 1.0) / fieldSize, 2);
            busy = busy || !finite4(v) || any(greaterThan(v, vec4(blurLimit)));
        }
    vec2 sourceSize = vec2(textureSize(source, 0));
    ivec4 s = reach(uv0, uv1, maxUV, sourceSize);
    if (useSourceBlocks > 0.5) {
        ivec4 b = min(s / 16, textureSize(sourceBlocks, 0).xyxy - 1);
        for (int y = b.y; y <= b.w && !busy; ++y)
            for (int x = b.x; x <= b.z; ++x)
                busy = busy || texelFetch(sourceBlocks, ivec2(x, y), 0).r > 0.5;
    } else {
        for (int y = s.y; y <= s.w && !busy; y += 2)
            for (int x = s.x; x <= s.z; x += 2)
                busy = busy || maskMayShow((vec2(x, y) + 1.0) / sourceSize);
    }
    fragColor = vec4(busy ? 1.0 : 0.0);
}
