#version 410 core
// The last pass of a frame with debris: the effect picture scaled to the
// output, with all 96 pieces drawn as small lit objects in the room around
// it. A camera two frame heights in front of the performer gives the
// perspective; pieces flying at the camera pass in front of the picture, all
// others behind it. Emissive materials add glow, pieces near the floor cast
// a soft contact shadow, and every piece blurs away at the end of its life.
//
// Two phases per pixel: the first goes over the pieces with only the floor
// shadow and the culling test and records the pieces that reach the pixel;
// the second shades just those, lowest first, so they compose in the same
// order. The first phase takes only the pieces the tile pass
// (DebrisTiles.frag) found near the pixel's tile, which the tests would
// reject anyway. A software rasteriser runs the body of a branch even when
// no pixel of its group takes it, but leaves a loop once no pixel is left in
// it: so both phases loop over recorded pieces only. Pieces are numbered in
// words of 24 bits, as the tile pass writes them.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;
uniform sampler2D atlasTex;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform sampler2D tileTex;
uniform vec2 viewSize;
uniform float tileSize;
uniform float aspect;
uniform float ptime;
uniform float mLife;
uniform float lastDt;
uniform float mStretch;
uniform float mExpand;
uniform float mTwinkle;
uniform float mAdditive;
uniform float mQuant;
uniform float mFlutA;
uniform float mFlutW;
uniform int mShape;

const float DCAM = 2.0;
// The studio 3D key light.
const vec3 Lk = vec3(-0.4472, 0.6202, 0.6202);
const float PI = 3.14159;
const float TAU = 6.28318;

float h21(vec2 p)
{
    p = fract(p * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}

vec3 unpm(vec4 c, vec3 d)
{
    return c.a > 0.001 ? c.rgb / c.a : d;
}

// atan is undefined at the origin on some GPUs.
float satan(float y, float x)
{
    return abs(x) + abs(y) < 1e-20 ? 0.0 : atan(y, x);
}

// Lookups happen in branches that differ per pixel: an explicit level keeps
// them defined there.
vec4 at(sampler2D tex, vec2 p)
{
    return textureLod(tex, p, 0.0);
}

vec4 atlasAt(vec2 tile, vec2 t)
{
    return at(atlasTex, (tile + t) / vec2(12.0, 8.0));
}

// Where piece `index` is seen from the camera, and how far around it it can
// reach: everything the culling test and the floor shadow need.
struct Projected {
    vec4 S0;
    vec4 S2;
    vec4 S3;
    float persp;
    vec2 cp;
    vec2 vP;
    float spd;
    float sz0;
    float ext;
    vec2 dp0;
};

Projected project(int index, vec2 P, vec2 C)
{
    Projected p;
    ivec2 texel = ivec2(index, 0);
    p.S0 = texelFetch(s0Tex, texel, 0);
    p.S2 = texelFetch(s2Tex, texel, 0);
    p.S3 = texelFetch(s3Tex, texel, 0);
    vec2 pos = p.S0.xy;
    float size = p.S2.x;
    float z = p.S3.x;

    p.persp = DCAM / max(DCAM + z, 0.35);
    p.cp = C + (vec2(pos.x * aspect, pos.y) - C) * p.persp;
    p.vP = vec2(p.S0.z * aspect, p.S0.w) * p.persp;
    p.spd = length(p.vP);
    p.sz0 = size * p.persp;
    p.ext = p.sz0 * (1.0 + mStretch * p.spd * 8.0) * (1.0 + mExpand) * 1.7 + mFlutA * 0.2 + p.spd * lastDt * 1.5;
    p.dp0 = P - p.cp;
    return p;
}

// Premultiplied layers the pieces build up over one pixel.
struct Layers {
    vec4 front;
    vec4 back;
    vec3 glowF;
    vec3 glowB;
};

// Shades piece `index`, which passed the culling test, and composes it over
// the earlier pieces of its layer. `env` is the bounce light around the
// pixel, `floorColour` the effect picture's colour on the floor below it.
void shadePiece(int index, vec2 P, vec2 C, vec3 env, vec3 floorColour, bool shiny, inout Layers layers)
{
    float i = float(index);
    Projected p = project(index, P, C);
    vec2 pos = p.S0.xy;
    float ph = p.S2.y;
    float z = p.S3.x;
    float persp = p.persp;
    vec2 cp = p.cp;
    vec2 vP = p.vP;
    float spd = p.spd;
    float sz0 = p.sz0;
    vec2 dp0 = p.dp0;

    vec4 S1 = texelFetch(s1Tex, ivec2(index, 0), 0);
    float life = S1.r;

    float age = (1.0 - life) * mLife;
    float endB = 1.0 - smoothstep(0.0, 0.5, life);
    float sz = sz0 * (1.0 + mExpand * (1.0 - life)) * (1.0 + 0.35 * endB);

    vec2 dp = dp0 - vec2(mFlutA / max(mFlutW, 0.001) * sin(mFlutW * age + ph), 0.0) * persp;

    // One frame of shutter squeezes the piece along its path.
    float blurLen = spd * lastDt * 0.5 / max(sz, 1e-4);
    if (spd > 1e-4 && mShape != 3 && mShape != 6) {
        vec2 e = vP / spd;
        dp -= e * dot(dp, e) * (1.0 - 1.0 / (1.0 + blurLen));
    }

    if (mQuant > 0.5) {
        float q = max(sz, 0.004);
        dp = P - (floor(cp / q) + 0.5) * q;
    }

    float ang = S1.b;
    float tilt = p.S3.z;
    if (mFlutW > 0.0) {
        ang += 0.7 * sin(mFlutW * age + ph * 1.3);
        tilt += 0.9 * sin(mFlutW * 0.7 * age + ph);
    }
    float ct = cos(tilt);
    // Edge-on foreshortening; leaves glide mostly face-on.
    float fore = max(abs(ct), mShape == 2 ? 0.38 : 0.2);
    float ca = cos(ang);
    float sa = sin(ang);
    vec2 l = vec2(ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y) / sz;
    vec2 lf = vec2(l.x / fore, l.y);

    float st = sin(tilt);
    vec3 n = normalize(vec3(ca * st, sa * st, ct));
    float dif = abs(dot(n, Lk));
    float backside = ct < 0.0 ? 0.62 : 1.0;

    vec2 tile = vec2(float(index % 12), float(index / 12));
    vec2 tuv = clamp(lf * 0.5 + 0.5, 0.02, 0.98);
    float emissive = 0.0;
    float thick = 0.0;
    float m = 0.0;
    vec4 c = vec4(0.0);
    float r = length(lf);

    if (mShape == 0) {
        // Irregular chip.
        float th = satan(lf.y, lf.x);
        float rr = 0.72 + 0.14 * sin(3.0 * th + ph) + 0.08 * sin(5.0 * th + 1.7 * ph);
        m = 1.0 - smoothstep(rr - 0.06, rr, r);
        thick = smoothstep(rr - 0.12 - (1.0 - fore) * 0.25, rr - 0.04, r) * 0.35;
        c = atlasAt(tile, tuv);
    } else if (mShape == 1) {
        // Polygon of 3 to 5 sides; the cut edge catches light.
        float nn = 3.0 + floor(fract(ph * 0.37) * 3.0);
        float th = satan(lf.y, lf.x) + ph;
        float rp = cos(PI / nn) / cos(mod(th, TAU / nn) - PI / nn);
        m = 1.0 - smoothstep(0.82 * rp - 0.03, 0.82 * rp, r);
        thick = smoothstep(0.82 * rp - 0.1 - (1.0 - fore) * 0.35, 0.82 * rp - 0.02, r);
        c = atlasAt(tile, tuv);
        c.rgb += 0.3 * thick * c.a;
    } else if (mShape == 2) {
        // Leaf with a midrib.
        float w = 0.42 * pow(max(1.0 - lf.y * lf.y, 0.0), 0.7);
        m = (1.0 - smoothstep(w - 0.05, w, abs(lf.x))) * step(abs(lf.y), 1.0);
        thick = smoothstep(w - 0.1, w - 0.02, abs(lf.x)) * 0.25;
        c = atlasAt(tile, tuv);
        c.rgb *= 0.85 + 0.3 * smoothstep(-0.4, 0.4, lf.x);
        c.rgb += vec3(0.12, 0.14, 0.05) * exp(-lf.x * lf.x * 90.0) * c.a;
    } else if (mShape == 3) {
        // A clear drop along its path, shaded as a little sphere.
        vec2 e = spd > 1e-4 ? vP / spd : vec2(0.0, -1.0);
        vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
        q.x /= 1.0 + mStretch * spd * 8.0 + blurLen;
        m = 1.0 - smoothstep(0.85, 1.0, length(q));
        vec3 body = unpm(atlasAt(tile, vec2(0.5)), vec3(0.6));
        vec3 nd = vec3(q * 0.9, sqrt(max(1.0 - dot(q, q) * 0.81, 0.0)));
        float fr = pow(max(1.0 - nd.z, 0.0), 3.0);
        vec3 col = mix(body * 1.05 + 0.08, env + body * 0.6 + 0.25, fr) +
                   pow(max(reflect(-Lk, nd).z, 0.0), 50.0) * 1.6;
        c = vec4(col, 0.85 + 0.15 * fr);
        n = nd;
        dif = 1.0;
        backside = 1.0;
    } else if (mShape == 4) {
        // Soft cloud of three lobes that turn over its life.
        float rot = age * (0.6 + 0.4 * fract(ph));
        vec2 o1 = vec2(cos(ph + rot), sin(ph + rot)) * 0.45;
        vec2 o2 = vec2(cos(1.7 * ph - rot), sin(1.7 * ph - rot)) * 0.4;
        m = (exp(-dot(l, l) * 2.2) + 0.7 * exp(-dot(l - o1, l - o1) * 3.0) +
             0.6 * exp(-dot(l - o2, l - o2) * 3.5)) * 0.32;
        c = vec4(unpm(atlasAt(tile, clamp(l * 0.15 + 0.5, 0.02, 0.98)), vec3(0.5)), 1.0);
        emissive = mAdditive;
    } else if (mShape == 5) {
        // Twinkling star with a cross glint.
        float tw = 0.55 + 0.45 * sin(ptime * (14.0 + 10.0 * fract(ph)) + ph * 5.0);
        m = (exp(-dot(l, l) * 14.0) + (exp(-abs(l.x) * 22.0) * exp(-l.y * l.y * 1.5) +
                                       exp(-abs(l.y) * 22.0) * exp(-l.x * l.x * 1.5)) * 0.5) *
            mix(1.0, tw, mTwinkle);
        c = vec4(mix(unpm(atlasAt(tile, vec2(0.5)), vec3(1.0)), vec3(1.0), 0.35) * 1.6, 1.0);
        emissive = 1.0;
    } else if (mShape == 6) {
        // Spark streak: white, then orange, then red as it cools.
        vec2 e = spd > 1e-4 ? vP / spd : vec2(0.0, 1.0);
        vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
        float len = 1.0 + mStretch * spd * 14.0 + blurLen;
        float along = clamp(q.x / len, -1.0, 0.3);
        m = exp(-q.y * q.y * 6.0) * smoothstep(-1.0, -0.2, along) * (1.0 - smoothstep(0.0, 0.3, q.x / len));
        m *= mix(1.0, 0.7 + 0.3 * sin(ptime * 30.0 + ph * 7.0), mTwinkle);
        float cool = smoothstep(0.0, 1.0, age / max(mLife, 0.001));
        vec3 hot = mix(unpm(atlasAt(tile, vec2(0.5)), vec3(1.0, 0.7, 0.3)), vec3(1.0, 0.95, 0.8), 0.4) * 1.8;
        c = vec4(mix(hot, vec3(1.0, 0.35, 0.08), cool * 0.6), 1.0);
        emissive = 1.0;
    } else if (mShape == 7) {
        // Round grain.
        m = 1.0 - smoothstep(0.7, 1.0, length(l));
        c = vec4(unpm(atlasAt(tile, vec2(0.5)), vec3(0.7)) * (0.8 + 0.4 * h21(vec2(i, 3.0))), 1.0);
    } else {
        // Square pixel; about one in six blinks out in each 1/15 s.
        if (h21(vec2(i, floor(ptime * 15.0))) < 0.18)
            return;
        vec2 lq = dp / sz;
        float edge = max(abs(lq.x), abs(lq.y));
        m = step(edge, 0.7);
        thick = step(0.55, edge) * 0.4;
        c = atlasAt(tile, clamp(lq * 0.5 + 0.5, 0.02, 0.98));
    }

    if (emissive < 0.5 && mShape != 3) {
        vec3 alb = unpm(c, vec3(0.5));
        float nearFloor = exp(-max(pos.y - 0.03, 0.0) * 10.0);
        vec3 floorBounce = floorColour * 0.25 * nearFloor;
        vec3 col = alb * (0.34 + 0.8 * dif) * backside + env * alb * 0.45 + floorBounce * alb;
        col = mix(col, col * 0.55, thick);
        if (shiny)
            col += pow(max(reflect(-Lk, n).z, 0.0), 40.0) * 0.8;
        c = vec4(min(col, vec3(1.0)) * c.a, c.a);
    }

    c.rgb *= 0.72 + 0.56 * fract(ph * 3.17);

    if (mShape == 4) {
        // The same mass of gas over a bigger area.
        float grow = 1.0 + mExpand * (1.0 - life);
        m /= grow * grow;
    } else if (mShape == 5) {
        m += 0.18 / (1.0 + dot(l, l) * 10.0);
    }

    // The end of life melts the shape into a soft blob that fades.
    float rb = length(lf);
    float blob = exp(-rb * rb * 1.6) * 0.85;
    m = mix(m, min(m, blob) + blob * 0.35, endB) * (1.0 - 0.85 * endB);

    // Out of focus away from the performer's plane; darker behind it.
    float dof = clamp(abs(z) * 0.35, 0.0, 0.6);
    m *= 1.0 - dof * 0.35;
    if (z > 0.0)
        c.rgb *= 1.0 - clamp(z * 0.18, 0.0, 0.45);

    m *= smoothstep(0.0, 0.3, life) / (1.0 + blurLen * 0.3);
    if (m <= 0.001)
        return;

    bool isFront = z < -0.05;
    if (emissive > 0.0) {
        if (isFront)
            layers.glowF += c.rgb * m * emissive;
        else
            layers.glowB += c.rgb * m * emissive;
        c *= 1.0 - emissive;
    }

    c *= m;
    if (isFront)
        layers.front = c + layers.front * (1.0 - c.a);
    else
        layers.back = c + layers.back * (1.0 - c.a);
}

void main()
{
    vec4 f = texture(fxTex, uv);
    vec2 P = vec2(uv.x * aspect, uv.y);
    vec2 C = vec2(aspect * 0.5, 0.5);
    float floorShadow = 0.0;
    bool shiny = mShape == 1 || mShape == 3 || mShape == 8;

    // Phase one: the floor shadow (only in the bottom band of the picture)
    // and the culling test of the pieces near this pixel's tile, recording
    // the pieces that reach the pixel.
    uvec4 nearby = uvec4(texelFetch(tileTex, ivec2(uv * viewSize / tileSize), 0));
    uvec4 reached = uvec4(0u);
    bool floorBand = uv.y < 0.08;
    for (int word = 0; word < 4; ++word) {
        uint bits = nearby[word];
        while (bits != 0u) {
            int bit = findLSB(bits);
            bits &= bits - 1u;
            int index = word * 24 + bit;
            Projected p = project(index, P, C);
            float life = texelFetch(s1Tex, ivec2(index, 0), 0).r;
            float hgt = p.S0.y - 0.03;
            if (floorBand && hgt < 0.2) {
                vec2 sp = vec2(P.x - p.cp.x, (P.y - 0.03) * 5.0);
                floorShadow = max(floorShadow, exp(-dot(sp, sp) / max(2.0 * p.sz0 * p.sz0, 1e-6)) *
                                                   exp(-max(hgt, 0.0) * 12.0) * step(0.001, life) * 0.5);
            }
            if (!(length(p.dp0) > p.ext) && !(life <= 0.0))
                reached[word] |= 1u << uint(bit);
        }
    }

    // Phase two: shade the recorded pieces, lowest first.
    Layers layers = Layers(vec4(0.0), vec4(0.0), vec3(0.0), vec3(0.0));
    if (any(notEqual(reached, uvec4(0u)))) {
        // Bounce light from the effect around the pixel.
        vec4 envS = at(fxTex, uv + vec2(0.05 / aspect, 0.0)) + at(fxTex, uv - vec2(0.05 / aspect, 0.0)) +
                    at(fxTex, uv + vec2(0.0, 0.05)) + at(fxTex, uv - vec2(0.0, 0.05));
        vec3 env = unpm(envS * 0.25, vec3(0.0)) * min(envS.a * 0.25 + 0.15, 1.0);
        vec3 floorColour = unpm(at(fxTex, vec2(uv.x, 0.04)), env);
        for (int word = 0; word < 4; ++word) {
            uint bits = reached[word];
            while (bits != 0u) {
                int bit = findLSB(bits);
                bits &= bits - 1u;
                shadePiece(word * 24 + bit, P, C, env, floorColour, shiny, layers);
            }
        }
    }
    vec4 front = layers.front;
    vec4 back = layers.back;
    vec3 glowF = layers.glowF;
    vec3 glowB = layers.glowB;

    vec4 gB = vec4(glowB, clamp(max(glowB.r, max(glowB.g, glowB.b)), 0.0, 1.0));
    vec4 gF = vec4(glowF, clamp(max(glowF.r, max(glowF.g, glowF.b)), 0.0, 1.0));
    vec4 behind = back + gB * (1.0 - back.a);
    behind += vec4(0.0, 0.0, 0.0, floorShadow) * (1.0 - behind.a);
    vec4 res = f + behind * (1.0 - f.a);
    vec4 infront = front + gF * (1.0 - front.a);
    vec4 o = infront + res * (1.0 - infront.a);
    o = any(equal(floatBitsToUint(o) & uvec4(0x7f800000u), uvec4(0x7f800000u))) ? vec4(0.0) : o;
    o.a = clamp(o.a, 0.0, 1.0);
    fragColor = vec4(clamp(o.rgb, 0.0, o.a), o.a);
}
