#version 410 core
// Motion trail at full resolution: a texel counts as moving when most of its
// 3 x 3 neighbourhood changed between the last two stabilised frames.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform sampler2D histTex;
uniform vec2 texel;
uniform float thr;
uniform float decay;
uniform float warm;

// NaN or inf from a float input or in history must not be kept. Judged on
// the bit pattern (an all-ones exponent), which unlike isnan cannot be
// optimised away.
bool finite4(vec4 v) { return all(notEqual(floatBitsToUint(v) & uvec4(0x7f800000u), uvec4(0x7f800000u))); }

float lum(vec3 c)
{
    return dot(c, vec3(0.299, 0.587, 0.114));
}

void main()
{
    float n = 0.0;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            vec2 q = uv + vec2(float(i), float(j)) * texel;
            vec4 c = texture(curTex, q);
            c = finite4(c) ? c : vec4(0.0);
            vec4 p = texture(prevTex, q);
            p = finite4(p) ? p : c;
            float change = max(abs(lum(c.rgb) - lum(p.rgb)), abs(c.a - p.a) * 0.8);
            n += change >= thr ? 1.0 : 0.0;
        }
    }
    // Isolated changes are noise; a majority counts.
    float raw = smoothstep(2.5, 5.0, n) * warm;
    float hb = 0.5 * texture(histTex, uv).r +
               0.125 * (texture(histTex, uv + vec2(2.0 * texel.x, 0.0)).r + texture(histTex, uv - vec2(2.0 * texel.x, 0.0)).r +
                        texture(histTex, uv + vec2(0.0, 2.0 * texel.y)).r + texture(histTex, uv - vec2(0.0, 2.0 * texel.y)).r);
    hb = finite4(vec4(hb)) ? hb : 0.0;
    // The trail is 8-bit: a decay step below half a level rounds back up and
    // would stop the fade above zero. Taking at least that much off each
    // frame lets every trail fade out completely.
    float h = max(raw, hb * decay - 0.6 / 255.0);
    fragColor = vec4(h, raw, 0.0, 1.0);
}
