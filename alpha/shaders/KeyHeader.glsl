#version 410 core
// Shared by the keyer's passes: uv runs 0..1 over the target and over the
// picture; the input is sampled inside its used part (maxUV). KEY_MODE (0
// difference, 1 chroma, 2 luma) is defined after this text: each mode has
// programs of its own, since a software rasteriser pays for every branch.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 keyTexel; // 1 / key size
uniform vec3 keyColour;

// Judged on the bit pattern (an all-ones exponent), which unlike isnan
// cannot be optimised away.
bool keyFinite(vec4 v) { return all(notEqual(floatBitsToUint(v) & uvec4(0x7f800000u), uvec4(0x7f800000u))); }

float keyLuma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

// The input as premultiplied colour over black, with its alpha; a texel
// with a non-finite channel counts as transparent black, HDR is clipped.
vec4 inputAt(vec2 p)
{
    vec4 c = texture(inputTexture, clamp(p, 0.0, 1.0) * maxUV);
    return keyFinite(c) ? clamp(c, 0.0, 1.0) : vec4(0.0);
}

// Four bilinear taps half a key texel around p: a 3 x 3 tent over the
// picture, which takes most of a camera's per-pixel noise out.
vec4 inputSmooth(vec2 p)
{
    vec2 o = 0.5 * keyTexel;
    return 0.25 * (inputAt(p + vec2(-o.x, -o.y)) + inputAt(p + vec2(o.x, -o.y)) + inputAt(p + vec2(-o.x, o.y)) +
                   inputAt(p + o));
}
