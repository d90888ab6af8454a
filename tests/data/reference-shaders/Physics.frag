#version 410 core
// The body-physics pass as it was when it ran twice per frame, stage 0 for
// the spring pair and stage 1 for the physics pair, each taking every window
// tap's gradient from four samples of the field. Kept with the tests as the
// reference the current passes must reproduce (see PhysicsReferenceTests.cpp).
// Body velocity from a regularised Lucas-Kanade flow on the mask field,
// spread over the body, and a damped spring (about 1.6 Hz, damping ratio
// 0.35) driven by the body's acceleration. Stage 0 writes the spring pair
// (spring velocity and this frame's signal), stage 1 the physics pair
// (velocity and displacement); both compute the same step.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D fieldTex;
uniform sampler2D physTex;
uniform sampler2D physVTex;
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;
uniform float stage;

// The tracked signal: the soft blur of the coverage plus a quarter of the
// luma, so texture inside the body also yields motion.
float sig(vec2 q)
{
    vec4 f = texture(fieldTex, q);
    return 0.75 * f.g + 0.25 * f.a;
}

float previousSig(vec2 q)
{
    vec4 v = texture(physVTex, q);
    return 0.75 * v.b + 0.25 * v.a;
}

void main()
{
    vec2 e = fieldTexel;
    vec4 F = texture(fieldTex, uv);
    vec4 P = texture(physTex, uv);
    vec4 V = texture(physVTex, uv);

    float sxx = 0.0, sxy = 0.0, syy = 0.0, sxt = 0.0, syt = 0.0;
    for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
            vec2 q = uv + vec2(float(i), float(j)) * e * 1.5;
            vec2 g = vec2((sig(q + vec2(e.x, 0.0)) - sig(q - vec2(e.x, 0.0))) / (2.0 * e.x),
                          (sig(q + vec2(0.0, e.y)) - sig(q - vec2(0.0, e.y))) / (2.0 * e.y));
            float t = (sig(q) - previousSig(q)) / dt;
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
        n += texture(physTex, q).rg * m;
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

    if (stage < 0.5)
        fragColor = vec4(sv * warm, F.g, F.a);
    else
        fragColor = vec4(vel, D * warm);
}
