
// ---------------------------------------------------------------- VeskFX common
// Shared vocabulary of every effect: frame inputs, coordinates, hashes and
// noises, colour helpers and the premultiplied output discipline. The whole
// text passes through the safe-math rewrite, so smoothstep, normalize, sqrt
// and pow below run as their guarded fx forms.

#define PI 3.14159265359
#define TAU 6.28318530718

uniform vec2 maxUV;
uniform sampler2D maskField;
uniform vec2 fieldTexel;
uniform float beatClock;
uniform sampler2D motionField;
uniform sampler2D physField;
uniform sampler2D stateTex;
uniform vec2 stateTexel;
uniform float stateDt;
uniform int stateIter;
uniform sampler2D echoTex0;
uniform sampler2D echoTex1;
uniform sampler2D echoTex2;
uniform sampler2D echoTex3;
uniform vec4 echoAge;
uniform int echoCount;
uniform sampler2D preTex;
uniform vec2 preTexel;

// ---- texture accessors (uv 0..1, clamped before sampling)

vec4 motionAt(vec2 p) { return texture(motionField, clamp(p, 0.0, 1.0)); }
vec2 bodyVel(vec2 p) { return texture(physField, clamp(p, 0.0, 1.0)).rg; }
vec2 inertiaD(vec2 p) { return texture(physField, clamp(p, 0.0, 1.0)).ba; }

vec4 echoAt(int i, vec2 p)
{
    vec2 q = clamp(p, 0.0, 1.0);
    if (i == 0)
        return texture(echoTex0, q);
    if (i == 1)
        return texture(echoTex1, q);
    if (i == 2)
        return texture(echoTex2, q);
    return texture(echoTex3, q);
}

vec4 stateAt(vec2 p) { return texture(stateTex, clamp(p, 0.0, 1.0)); }
vec4 preAt(vec2 p) { return texture(preTex, clamp(p, 0.0, 1.0)); }

// The texel under p, unfiltered. p = 1 would land one past the last texel;
// min before max keeps an unbound (zero-sized) texture at texel 0.
ivec2 fxCellOf(vec2 p, ivec2 size)
{
    ivec2 cell = ivec2(clamp(p, 0.0, 1.0) * vec2(size));
    return max(min(cell, size - 1), ivec2(0));
}
vec4 stateCell(vec2 p) { return texelFetch(stateTex, fxCellOf(p, textureSize(stateTex, 0)), 0); }
vec4 preCell(vec2 p) { return texelFetch(preTex, fxCellOf(p, textureSize(preTex, 0)), 0); }

vec4 field(vec2 p) { return texture(maskField, clamp(p, 0.0, 1.0)); }

vec4 srcPM(vec2 p) { return fxTap(texture(inputTexture, clamp(p, 0.0, 1.0) * maxUV)); }
vec3 srcRGB(vec2 p)
{
    vec4 c = srcPM(p);
    return c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
}

// ---- coordinates: uv over the picture, P with the picture height 1

float ASPECT() { return resolution.x / max(resolution.y, 1.0); }
float PX() { return 1.0 / max(resolution.y, 1.0); }
vec2 toP(vec2 uv) { return vec2(uv.x * ASPECT(), uv.y); }
vec2 toUV(vec2 P) { return vec2(P.x / ASPECT(), P.y); }
mat2 rot2(float a)
{
    float c = cos(a);
    float s = sin(a);
    return mat2(c, s, -s, c);
}

// ---- hashes, all in 0..1

float hash11(float p)
{
    p = fract(p * 0.1031);
    p *= p + 33.33;
    p *= p + p;
    return fract(p);
}

float hash21(vec2 p)
{
    vec3 q = fract(p.xyx * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

vec2 hash22(vec2 p)
{
    vec3 q = fract(p.xyx * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yzx + 33.33);
    return fract((q.xx + q.yz) * q.zy);
}

vec3 hash32(vec2 p)
{
    vec3 q = fract(p.xyx * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yxz + 33.33);
    return fract((q.xxy + q.yzz) * q.zyx);
}

// ---- noises

float vnoise(vec2 p)
{
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float a = hash21(i);
    float b = hash21(i + vec2(1.0, 0.0));
    float c = hash21(i + vec2(0.0, 1.0));
    float d = hash21(i + vec2(1.0, 1.0));
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

// 3D simplex noise, the classic mod-289 formulation: no tables, so every
// driver gives the same field.
vec3 _m289(vec3 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
vec4 _m289(vec4 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
vec4 _perm(vec4 x) { return _m289((x * 34.0 + 1.0) * x); }
vec4 _tis(vec4 r) { return 1.79284291400159 - 0.85373472095314 * r; }

float snoise(vec3 v)
{
    const float skew = 1.0 / 3.0;
    const float unskew = 1.0 / 6.0;

    // The simplex cell holding v and the offset to its first corner.
    vec3 cell = floor(v + dot(v, vec3(skew)));
    vec3 x0 = v - cell + dot(cell, vec3(unskew));

    // Which of the six tetrahedra: order the offset's components.
    vec3 g = step(x0.yzx, x0.xyz);
    vec3 l = 1.0 - g;
    vec3 i1 = min(g, l.zxy);
    vec3 i2 = max(g, l.zxy);

    vec3 x1 = x0 - i1 + unskew;
    vec3 x2 = x0 - i2 + 2.0 * unskew;
    vec3 x3 = x0 - 1.0 + 3.0 * unskew;

    // Hash of the four corners through the permutation polynomial.
    cell = _m289(cell);
    vec4 hz = _perm(cell.z + vec4(0.0, i1.z, i2.z, 1.0));
    vec4 hy = _perm(hz + cell.y + vec4(0.0, i1.y, i2.y, 1.0));
    vec4 hashes = _perm(hy + cell.x + vec4(0.0, i1.x, i2.x, 1.0));

    // Gradients: 7 x 7 points on a square folded onto an octahedron.
    const float n = 1.0 / 7.0;
    vec4 j = hashes - 49.0 * floor(hashes * n * n);
    vec4 gx0 = floor(j * n);
    vec4 gy0 = floor(j - 7.0 * gx0);
    vec4 gx = gx0 * (2.0 * n) + (0.5 * n - 1.0);
    vec4 gy = gy0 * (2.0 * n) + (0.5 * n - 1.0);
    vec4 gz = 1.0 - abs(gx) - abs(gy);

    vec4 b0 = vec4(gx.xy, gy.xy);
    vec4 b1 = vec4(gx.zw, gy.zw);
    vec4 s0 = floor(b0) * 2.0 + 1.0;
    vec4 s1 = floor(b1) * 2.0 + 1.0;
    vec4 fold = -step(gz, vec4(0.0));
    vec4 a0 = b0.xzyw + s0.xzyw * fold.xxyy;
    vec4 a1 = b1.xzyw + s1.xzyw * fold.zzww;

    vec3 p0 = vec3(a0.xy, gz.x);
    vec3 p1 = vec3(a0.zw, gz.y);
    vec3 p2 = vec3(a1.xy, gz.z);
    vec3 p3 = vec3(a1.zw, gz.w);
    vec4 norm = _tis(vec4(dot(p0, p0), dot(p1, p1), dot(p2, p2), dot(p3, p3)));
    p0 *= norm.x;
    p1 *= norm.y;
    p2 *= norm.z;
    p3 *= norm.w;

    // Sum of the corners' contributions with the radial falloff.
    vec4 m = max(0.6 - vec4(dot(x0, x0), dot(x1, x1), dot(x2, x2), dot(x3, x3)), 0.0);
    m = m * m;
    return 42.0 * dot(m * m, vec4(dot(p0, x0), dot(p1, x1), dot(p2, x2), dot(p3, x3)));
}

float fbm2(vec2 p)
{
    float sum = 0.0;
    float amplitude = 0.5;
    for (int octave = 0; octave < 5; ++octave) {
        sum += amplitude * vnoise(p);
        p = rot2(0.5) * p * 2.03 + 11.7;
        amplitude *= 0.5;
    }
    return sum / 0.96875;
}

float fbm3(vec3 p)
{
    float sum = 0.0;
    float amplitude = 0.5;
    for (int octave = 0; octave < 4; ++octave) {
        sum += amplitude * snoise(p);
        p = p * 2.02 + vec3(5.1, 1.7, 9.3);
        amplitude *= 0.5;
    }
    return 0.5 + 0.5 * sum / 0.9375;
}

// ---- colour

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

vec3 hex(int h) { return vec3(float((h >> 16) & 255), float((h >> 8) & 255), float(h & 255)) / 255.0; }

vec3 grad4(float t, vec3 a, vec3 b, vec3 c, vec3 d)
{
    t = clamp(t, 0.0, 1.0) * 3.0;
    if (t < 1.0)
        return mix(a, b, t);
    if (t < 2.0)
        return mix(b, c, t - 1.0);
    return mix(c, d, t - 2.0);
}

vec4 outPM(vec3 c, float a)
{
    a = clamp(a, 0.0, 1.0);
    return vec4(clamp(c, 0.0, 1.0) * a, a);
}

// Judged on the bit pattern: an all-ones exponent is NaN or infinity, and
// unlike isnan this cannot be optimised away.
bool fxNotFinite(vec4 c)
{
    uvec4 exponent = floatBitsToUint(c) & uvec4(0x7f800000u);
    return any(equal(exponent, uvec4(0x7f800000u)));
}

vec4 safePM(vec4 c)
{
    if (fxNotFinite(c))
        return vec4(0.0);
    c = clamp(c, 0.0, 1.0);
    return vec4(min(c.rgb, vec3(c.a)), c.a);
}

vec4 over(vec4 top, vec4 under) { return top + under * (1.0 - top.a); }

void hudOver(inout vec3 col, inout float alpha, vec4 hud)
{
    float na = hud.a + alpha * (1.0 - hud.a);
    if (na > 1e-4)
        col = (hud.rgb + col * alpha * (1.0 - hud.a)) / na;
    alpha = na;
}

// ---- person mask and field

float maskAt(vec2 p)
{
    if (Scope < 0.5)
        return 1.0;
    vec4 c = srcPM(p);
    if (int(floor(Mask_Source + 0.5)) == 1)
        return smoothstep(Luma_Key - 0.04, Luma_Key + 0.04, luma(srcRGB(p))) * step(1e-4, c.a);
    return c.a;
}

vec2 fieldGrad(vec2 p, int ch)
{
    vec2 e = 1.5 * fieldTexel;
    float right = field(p + vec2(e.x, 0.0))[ch];
    float left = field(p - vec2(e.x, 0.0))[ch];
    float up = field(p + vec2(0.0, e.y))[ch];
    float down = field(p - vec2(0.0, e.y))[ch];
    return vec2((right - left) / (2.0 * e.x), (up - down) / (2.0 * e.y));
}

// ---- body-shaped 3D lighting: the blurred mask inflated into a height field

// The field at uv and its slopes over two texels either side: gB of the
// inflated height (wide blur with a little of the soft one), gL of the luma
// relief (zero outside the body), gM of the silhouette. Shared by the two
// body lightings.
void fieldSlopes(vec2 uv, out vec4 F, out vec2 gB, out vec2 gL, out vec2 gM)
{
    vec2 e = 2.0 * fieldTexel;
    F = field(uv);
    vec4 Fx1 = field(uv + vec2(e.x, 0.0));
    vec4 Fx0 = field(uv - vec2(e.x, 0.0));
    vec4 Fy1 = field(uv + vec2(0.0, e.y));
    vec4 Fy0 = field(uv - vec2(0.0, e.y));
    gB = vec2((0.65 * Fx1.b + 0.35 * Fx1.g) - (0.65 * Fx0.b + 0.35 * Fx0.g),
              (0.65 * Fy1.b + 0.35 * Fy1.g) - (0.65 * Fy0.b + 0.35 * Fy0.g));
    gL = F.r < 0.2 ? vec2(0.0) : vec2(Fx1.a - Fx0.a, Fy1.a - Fy0.a);
    gM = vec2(Fx1.r - Fx0.r, Fy1.r - Fy0.r);
}

vec3 vol3D(vec3 col, vec2 uv, float amt)
{
#ifdef FX_VOLUME_OFF
    // The variant for frames whose every amount is off, where the test below
    // would return col.
    return col;
#endif
    if (amt <= 0.001)
        return col;
    vec4 F;
    vec2 gB, gL, gM;
    fieldSlopes(uv, F, gB, gL, gM);
    vec3 N = normalize(vec3(-(7.0 * gB + 1.2 * gM + 1.8 * gL), 1.0));

    vec3 Ld = normalize(vec3(-0.45, 0.55, 0.7));
    vec3 H = normalize(Ld + vec3(0.0, 0.0, 1.0));
    // A flat field must light to exactly the input colour.
    float flatD = 0.3 + Ld.z;
    float flatS = pow(H.z, 40.0);

    float dif = (0.3 + clamp(dot(N, Ld), 0.0, 1.0)) / flatD;
    float rim = pow(1.0 - clamp(N.z, 0.0, 1.0), 1.6);
    float spc = max(pow(clamp(dot(N, H), 0.0, 1.0), 40.0) - flatS, 0.0);
    float ao = F.b > 0.98 ? 1.0 : 0.55 + 0.45 * smoothstep(0.0, 0.6, F.b);

    vec3 lit = col * dif * ao + (0.6 * col + 0.4) * rim * 0.7 + vec3(spc * 0.55);
    return mix(col, lit, amt * smoothstep(0.02, 0.25, F.r + 0.5 * F.g));
}

vec4 vol3DPM(vec4 pm, vec2 uv, float amt)
{
    vec3 c = pm.a > 1e-4 ? pm.rgb / pm.a : vec3(0.0);
    return vec4(vol3D(c, uv, amt) * pm.a, pm.a);
}
// ---------------------------------------------------------------- end common

// ---- physics helpers, P units

vec2 bodyVelP(vec2 p)
{
    vec2 v = bodyVel(p) * 1.6;
    return vec2(v.x * ASPECT(), v.y);
}

vec2 inertiaP(vec2 p)
{
    vec2 d = inertiaD(p);
    return vec2(d.x * ASPECT(), d.y) * Inertia;
}

// ---- 2D -> 3D conversion

// A glossy tube along the person's outline, premultiplied.
vec4 rimTube3(vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset, float lumpy)
{
    if (width <= 0.001)
        return vec4(0.0);
    float hw = 0.05 + 0.14 * width;
    float cb = 0.5 + 0.2 * inset;

    vec2 pp = uv * vec2(ASPECT(), 1.0);
    float nz = (fbm2(7.0 * pp + vec2(0.0, 0.1 * time)) - 0.5) * lumpy * 1.2;

    float b = field(uv).b;
    float w = 1.0 - abs(b - cb) / hw + nz;
    if (w <= 0.0)
        return vec4(0.0);

    vec2 e = 1.5 * fieldTexel;
    float wx = abs(field(uv + vec2(e.x, 0.0)).b - cb) - abs(field(uv - vec2(e.x, 0.0)).b - cb);
    float wy = abs(field(uv + vec2(0.0, e.y)).b - cb) - abs(field(uv - vec2(0.0, e.y)).b - cb);

    float prof = sqrt(clamp(w, 0.0, 1.0));
    vec3 N = normalize(vec3(vec2(wx, wy) / hw * 5.0 / max(prof, 0.2) + vec2(0.6 * nz), 1.0));

    vec3 Ld = normalize(vec3(-0.4, 0.6, 0.7));
    float df = max(dot(N, Ld), 0.0);
    float sp = pow(max(dot(reflect(-Ld, N), vec3(0.0, 0.0, 1.0)), 0.0), 20.0 + 60.0 * gloss);
    float fr = (1.0 - N.z) * (1.0 - N.z);

    vec3 col = mix(c0, c1, df) * (0.45 + 0.7 * df) + hi * sp * (0.4 + gloss) + c1 * fr * 0.35;
    float al = smoothstep(0.0, 0.15, w);
    return vec4(col * al, al);
}

// Studio 3D: a flat premultiplied effect colour becomes a lit, rimmed figure
// with a drop shadow.
vec4 make3DPM(vec4 fx, vec2 uv, float relief, float edge, float shadow)
{
    vec4 F;
    vec2 gB, gL, gM;
    fieldSlopes(uv, F, gB, gL, gM);
    vec3 N = normalize(vec3(-(7.5 * gB + 2.2 * gL) * relief, 1.0));

    vec3 c = fx.a > 1e-4 ? fx.rgb / fx.a : vec3(0.0);
    float cm = max(c.r, max(c.g, c.b));
    vec3 hueC = cm > 1e-3 ? c / cm : vec3(1.0);

    // The key light follows the body so reflections slide as it moves.
    vec2 bv = 1.6 * bodyVel(uv);
    vec3 Lk = normalize(vec3(-0.45 - 0.5 * bv.x, 0.62 - 0.5 * bv.y, 0.62));
    vec3 Lr = normalize(vec3(0.75, 0.25, -0.35));
    vec3 Lf = normalize(vec3(0.5, -0.3, 0.8));
    vec3 V = vec3(0.0, 0.0, 1.0);

    float dk = max(dot(N, Lk), 0.0);
    float df = max(dot(N, Lf), 0.0);
    float wrapR = clamp((dot(N, Lr) + 0.55) / 1.55, 0.0, 1.0);
    float fres = pow(1.0 - max(N.z, 0.0), 2.5);
    float coatBase = max(dot(N, normalize(Lk + V)), 0.0);
    float coat = pow(coatBase, 110.0);
    float broad = pow(coatBase, 14.0);
    float ao = mix(0.55, 1.0, smoothstep(0.45, 0.92, F.b));

    vec3 lit = c * (vec3(1.0, 0.96, 0.9) * dk + vec3(0.75, 0.85, 1.0) * df * 0.28 + 0.4) * ao
               + vec3(1.0, 0.97, 0.92) * (0.95 * coat + 0.18 * broad)
               + mix(vec3(0.65, 0.8, 1.0), hueC, 0.65) * fres * wrapR * 0.9;
    lit = 1.0 - exp(-1.7 * lit);
    lit = mix(vec3(luma(lit)), lit, 1.18);

    vec4 r = vec4(mix(c, lit, clamp(1.1 * relief, 0.0, 1.0)) * fx.a, fx.a);

    // The rim takes the effect's own colour, or the picture's just inside the body.
    vec2 g = fieldGrad(uv, 2);
    vec2 inw = length(g) > 1e-3 ? normalize(g) * 0.015 : vec2(0.0);
    vec4 s4 = srcPM(uv + inw);
    vec3 tint = fx.a > 0.25 ? c : (s4.a > 1e-3 ? s4.rgb / s4.a : vec3(0.6));
    vec4 rim = rimTube3(uv, edge, 0.3 * tint, 1.15 * tint + 0.05, vec3(1.0), 0.9, 0.35, 0.55);
    vec4 res = over(rim, r);

    float sh = 0.55 * smoothstep(0.05, 0.55, field(uv + vec2(-0.02, 0.032)).b)
               + 0.35 * smoothstep(0.3, 0.6, field(uv + vec2(-0.004, 0.006)).b);
    return over(res, vec4(0.0, 0.0, 0.0, clamp(sh * shadow, 0.0, 0.9) * (1.0 - res.a)));
}
