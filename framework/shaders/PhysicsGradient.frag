#version 410 core
// The flow's inputs, once per field texel: the spatial gradient of the
// tracked signal (central differences over whole texels) and its change since
// the previous frame per second. Both are linear in the texels, so they
// commute with linear filtering: the flow window samples this target once per
// tap instead of taking five field samples and one history sample there.
// The target reaches `margin` texels beyond each edge of the field, where the
// samples repeat the border as the window's own samples there did, so taps
// near the border find what they found before too.
out vec4 gradient;
uniform sampler2D fieldTex;
uniform sampler2D physVTex;
uniform vec2 fieldTexel;
uniform float dt;
uniform float margin;

// The tracked signal: the soft blur of the coverage plus a quarter of the
// luma, so texture inside the body also yields motion.
float sig(vec2 q)
{
    vec4 f = texture(fieldTex, q);
    return 0.75 * f.g + 0.25 * f.a;
}

// NaN or inf in history must not be kept. Judged on the bit pattern (an
// all-ones exponent), which unlike isnan cannot be optimised away.
bool finite4(vec4 v) { return all(notEqual(floatBitsToUint(v) & uvec4(0x7f800000u), uvec4(0x7f800000u))); }
// History with a non-finite value starts again from rest.
vec4 history(sampler2D tex, vec2 q)
{
    vec4 v = texture(tex, q);
    return finite4(v) ? v : vec4(0.0);
}

// The signal of the previous frame, kept in the spring pair.
float previousSig(vec2 q)
{
    vec4 v = history(physVTex, q);
    return 0.75 * v.b + 0.25 * v.a;
}

void main()
{
    vec2 e = fieldTexel;
    vec2 uv = (gl_FragCoord.xy - margin) * e;
    vec2 g = vec2((sig(uv + vec2(e.x, 0.0)) - sig(uv - vec2(e.x, 0.0))) / (2.0 * e.x),
                  (sig(uv + vec2(0.0, e.y)) - sig(uv - vec2(0.0, e.y))) / (2.0 * e.y));
    float t = (sig(uv) - previousSig(uv)) / dt;
    gradient = vec4(g, t, 0.0);
}
