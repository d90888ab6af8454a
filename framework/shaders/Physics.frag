#version 410 core
// Body velocity from a regularised Lucas-Kanade flow on the mask field,
// spread over the body, and a damped spring (about 1.6 Hz, damping ratio
// 0.35) driven by the body's acceleration. One draw writes the spring pair
// (spring velocity and this frame's signal) and the physics pair (velocity
// and displacement). The signal's gradient and time difference come from
// the gradient pass of this frame (PhysicsGradient.frag).
in vec2 uv;
layout(location = 0) out vec4 springOut;
layout(location = 1) out vec4 physicsOut;
uniform sampler2D fieldTex;
uniform sampler2D physTex;
uniform sampler2D physVTex;
uniform sampler2D gradTex;
uniform vec2 gradTexel;
uniform float gradMargin;
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;

// NaN or inf from a float input or in history must not be kept. Judged on
// the bit pattern (an all-ones exponent), which unlike isnan cannot be
// optimised away.
bool finite4(vec4 v) { return all(notEqual(floatBitsToUint(v) & uvec4(0x7f800000u), uvec4(0x7f800000u))); }
// History with a non-finite value starts again from rest.
vec4 history(sampler2D tex, vec2 q)
{
    vec4 v = texture(tex, q);
    return finite4(v) ? v : vec4(0.0);
}

void main()
{
    vec2 e = fieldTexel;
    vec4 F = texture(fieldTex, uv);
    vec4 P = history(physTex, uv);
    vec4 V = history(physVTex, uv);

    // This texel's place in the gradient target, which has a margin.
    vec2 cell = gl_FragCoord.xy + gradMargin;
    float sxx = 0.0, sxy = 0.0, syy = 0.0, sxt = 0.0, syt = 0.0;
    for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
            vec3 gt = texture(gradTex, (cell + vec2(float(i), float(j)) * 1.5) * gradTexel).xyz;
            vec2 g = gt.xy;
            float t = gt.z;
            float w = exp(-float(i * i + j * j) * 0.25);
            sxx += g.x * g.x * w;
            sxy += g.x * g.y * w;
            syy += g.y * g.y * w;
            sxt += g.x * t * w;
            syt += g.y * t * w;
        }
    }
    float tr = sxx + syy;
    float lambda = 0.02 * tr + 0.001;
    float det = (sxx + lambda) * (syy + lambda) - sxy * sxy;
    vec2 vn = -vec2((syy + lambda) * sxt - sxy * syt, (sxx + lambda) * syt - sxy * sxt) / max(det, 1e-6);
    vn = clamp(vn, -4.0, 4.0);
    // Keying and sensor noise is not motion.
    vn *= smoothstep(0.03, 0.09, length(vn));
    float wc = smoothstep(20.0, 200.0, tr) * warm;

    vec2 n = vec2(0.0);
    float msum = 0.0;
    for (int k = 0; k < 8; ++k) {
        float a = 6.2831853 * float(k) / 8.0;
        vec2 q = uv + vec2(cos(a), sin(a)) * e * 2.5;
        float m = 0.3 + texture(fieldTex, q).g;
        n += history(physTex, q).rg * m;
        msum += m;
    }
    n /= msum;

    float inside = smoothstep(0.3, 0.7, F.g);
    float keep = exp(-dt * mix(4.0, 1.5, inside));
    vec2 vel = mix(mix(n, P.rg, 0.35) * keep, vn, wc * 0.6) * warm;
    vec2 acc = clamp((vel - P.rg) / dt, -6.0, 6.0);

    float k = 101.0;
    float c = 2.0 * 0.35 * sqrt(k);
    vec2 sv = V.rg + (-k * P.ba - c * V.rg - 3.0 * acc * inertia) * dt;
    vec2 D = clamp(P.ba + sv * dt, -0.08, 0.08);

    springOut = vec4(sv * warm, F.g, F.a);
    physicsOut = vec4(vel, D * warm);
}
