#version 410 core
// Person coverage and premultiplied luma of the input, averaged over four
// taps per field texel, so an input of any size maps onto the small field.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode; // 0 alpha, 1 luma key, 2 whole frame
uniform float lumaKey;

// NaN or inf from a float input or in history must not be kept. Judged on
// the bit pattern (an all-ones exponent), which unlike isnan cannot be
// optimised away.
bool finite4(vec4 v) { return all(notEqual(floatBitsToUint(v) & uvec4(0x7f800000u), uvec4(0x7f800000u))); }

void main()
{
    vec2 o = fieldTexel * 0.25;
    vec2 taps[4] = vec2[4](uv + vec2(-o.x, -o.y), uv + vec2(o.x, -o.y), uv + vec2(-o.x, o.y), uv + vec2(o.x, o.y));
    int mode = int(maskMode + 0.5);
    float coverage = 0.0;
    float lumaSum = 0.0;
    for (int i = 0; i < 4; ++i) {
        vec4 c = texture(inputTexture, clamp(taps[i], 0.0, 1.0) * maxUV);
        c = finite4(c) ? c : vec4(0.0);
        vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
        float y = 0.299 * s.r + 0.587 * s.g + 0.114 * s.b;
        float cover;
        if (mode == 1)
            cover = c.a >= 1e-4 ? smoothstep(lumaKey - 0.04, lumaKey + 0.04, y) : 0.0;
        else if (mode == 2)
            cover = 1.0;
        else
            cover = c.a;
        coverage += cover;
        lumaSum += y * c.a;
    }
    fragColor = vec4(coverage * 0.25, 0.0, 0.0, lumaSum * 0.25);
}
