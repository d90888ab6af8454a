#version 410 core
// Motion history at the field size: r a fading, spreading record of luminance
// change, g this frame's raw change, b the luminance itself.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float sens;
uniform float decay;
uniform float warm;

// NaN or inf from a float input or in history must not be kept. Judged on
// the bit pattern (an all-ones exponent), which unlike isnan cannot be
// optimised away.
bool finite4(vec4 v) { return all(notEqual(floatBitsToUint(v) & uvec4(0x7f800000u), uvec4(0x7f800000u))); }

float lum(vec2 p)
{
    vec4 c = texture(inputTexture, clamp(p, 0.0, 1.0) * maxUV);
    return finite4(c) ? dot(c.rgb, vec3(0.299, 0.587, 0.114)) : 0.0;
}

void main()
{
    vec2 o = fieldTexel * 0.25;
    float lc = 0.25 * (lum(uv + vec2(-o.x, -o.y)) + lum(uv + vec2(o.x, -o.y)) + lum(uv + vec2(-o.x, o.y)) +
                       lum(uv + vec2(o.x, o.y)));
    vec4 p = texture(prevTex, uv);
    p = finite4(p) ? p : vec4(0.0, 0.0, lc, 1.0);
    float thr = mix(0.14, 0.012, sens);
    float raw = smoothstep(thr, thr * 2.5 + 0.02, abs(lc - p.b)) * warm;
    // A little spatial spread makes moving limbs read as solid regions.
    float nb = 0.25 * (texture(prevTex, uv + vec2(fieldTexel.x, 0.0)).r + texture(prevTex, uv - vec2(fieldTexel.x, 0.0)).r +
                       texture(prevTex, uv + vec2(0.0, fieldTexel.y)).r + texture(prevTex, uv - vec2(0.0, fieldTexel.y)).r);
    nb = finite4(vec4(nb)) ? nb : p.r;
    float hist = max(raw, mix(p.r, nb, 0.5) * decay);
    fragColor = vec4(hist, raw, lc, 1.0);
}
