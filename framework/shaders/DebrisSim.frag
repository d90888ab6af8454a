#version 410 core
// One step of the 96 debris pieces. Piece i is texel (i, 0) of the state
// textures S0..S3; every pass computes the whole step from the front state
// and keeps the quarter that `stage` names, so the four outputs agree.
// A live piece flies with exact linear drag, collides with the body, the
// floor and the side walls and ages; a dead piece may spawn on the moving
// outline of the body.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D physTex;
uniform sampler2D fieldTex;
uniform sampler2D motionTex;
uniform sampler2D s3Tex;
uniform float useMotion;
uniform float dt;
uniform float amount;
uniform float inertia;
uniform float seed;
uniform float stage;
uniform float aspect;

// NaN or inf from a float input or in history must not be kept. Judged on
// the bit pattern (an all-ones exponent), which unlike isnan cannot be
// optimised away.
bool finite4(vec4 v) { return all(notEqual(floatBitsToUint(v) & uvec4(0x7f800000u), uvec4(0x7f800000u))); }

uniform float mG;
uniform float mTau;
uniform float mInherit;
uniform float mPop;
uniform float mSpin;
uniform float mLife;
uniform float mSizeMin;
uniform float mSizeMax;
uniform float mSpawn;
uniform float mDrip;
uniform float mTurb;
uniform float mSizeBy;
uniform float mRest;
uniform float mFric;
uniform float mCollide;
uniform float mFloor;

float h21(vec2 p)
{
    p = fract(p * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}

float random(float a, float b)
{
    return h21(vec2(a, b));
}

// Lookups happen inside loops and branches that differ per piece: an explicit
// level keeps them defined there.
vec4 at(sampler2D tex, vec2 p)
{
    return textureLod(tex, p, 0.0);
}

// Gradient of the field's large blur; it points into the body.
vec2 blurGradient(vec2 p)
{
    const float e = 0.004;
    return vec2(at(fieldTex, p + vec2(e, 0.0)).b - at(fieldTex, p - vec2(e, 0.0)).b,
                at(fieldTex, p + vec2(0.0, e)).b - at(fieldTex, p - vec2(0.0, e)).b);
}

void main()
{
    int index = int(gl_FragCoord.x);
    float i = float(index);
    ivec2 texel = ivec2(index, 0);
    vec4 S0 = texelFetch(s0Tex, texel, 0);
    vec4 S1 = texelFetch(s1Tex, texel, 0);
    vec4 S2 = texelFetch(s2Tex, texel, 0);
    vec4 S3 = texelFetch(s3Tex, texel, 0);
    // A piece with a non-finite value anywhere in its state is dead.
    if (!(finite4(S0) && finite4(S1) && finite4(S2) && finite4(S3))) {
        S0 = S1 = S2 = S3 = vec4(0.0);
    }

    vec2 pos = S0.xy;
    vec2 vel = S0.zw;
    float life = S1.x;
    float gravity = S1.y;
    float angle = S1.z;
    float spin = S1.w;
    float size = S2.x;
    float phase = S2.y;
    float lifeS = S2.w > 0.1 ? S2.w : 1.0;
    float spawned = 0.0;
    float z = S3.x;
    float zVel = S3.y;
    float tilt = S3.z;
    float tiltSpeed = S3.w;

    if (life > 0.0) {
        // Bigger pieces are heavier for their area and fall faster.
        float sizeMid = 0.5 * (mSizeMin + mSizeMax);
        float tau = mTau * clamp(size / max(sizeMid, 1e-4), 0.35, 2.8);
        float k = exp(-dt / tau);
        vec2 gv = vec2(0.0, -gravity * tau);
        vec2 vPrev = vel;
        // The exact solution of linear drag: the same path at any frame rate.
        vel = gv + (vPrev - gv) * k;
        vel += vec2(random(i, seed) - 0.5, random(seed, i + 5.0) - 0.5) * mTurb * vec2(1.0 / aspect, 1.0) *
               sqrt(dt) * 4.0;
        pos += gv * dt + (vPrev - gv) * tau * (1.0 - k);

        float age = (1.0 - life) * mLife;
        if (mCollide > 0.0 && age > 0.08 && abs(z) < 0.28) {
            vec4 F = at(fieldTex, pos);
            if (F.r > 0.5) {
                vec2 g = blurGradient(pos);
                vec2 gP = vec2(g.x / aspect, g.y);
                float gLen = length(gP);
                if (gLen > 1e-6) {
                    vec2 n = -gP / gLen;
                    vec2 vP = vec2(vel.x * aspect, vel.y);
                    vec2 bP = at(physTex, pos).rg * 1.6;
                    bP.x *= aspect;
                    vec2 vr = vP - bP;
                    float vn = dot(vr, n);
                    if (vn < 0.0) {
                        vec2 vt = vr - vn * n;
                        float r = mRest * mCollide;
                        float fr = mFric * mCollide;
                        vr = -r * vn * n + vt * (1.0 - fr);
                        // Grazing hits make the piece tumble.
                        spin += (vt.x * n.y - vt.y * n.x) * 40.0 * fr;
                        tiltSpeed += abs(vn) * 6.0 * fr;
                        vel = vec2((bP + vr).x / aspect, (bP + vr).y);
                    }
                    float pen = max((F.g - 0.5) * 0.03, 0.0) + 0.004;
                    pos += vec2(n.x / aspect, n.y) * pen * mCollide;
                }
            }
        }

        if (mFloor > 0.5 && mCollide > 0.0 && gravity > 0.05) {
            float fy = 0.03 + size * 0.5;
            if (pos.y < fy) {
                pos.y = fy;
                if (vel.y < 0.0) {
                    vel.y = -vel.y * mRest;
                    if (vel.y < 0.06)
                        vel.y = 0.0;
                    vel.x *= 1.0 - mFric * 0.7;
                    spin *= 0.4;
                    tiltSpeed *= 0.3;
                }
                vel.x *= exp(-dt * 6.0 * mFric);
                // Resting pieces settle flat.
                tilt = mix(tilt, floor(tilt / 3.14159 + 0.5) * 3.14159, 0.25);
            }
        }

        if (mCollide > 0.0) {
            if (pos.x < 0.0 && vel.x < 0.0) {
                pos.x = 0.0;
                vel.x = -vel.x * mRest;
            }
            if (pos.x > 1.0 && vel.x > 0.0) {
                pos.x = 1.0;
                vel.x = -vel.x * mRest;
            }
        }

        zVel *= k;
        z = clamp(z + zVel * dt, -1.1, 3.0);

        angle += spin * dt;
        spin *= exp(-dt / 1.5);
        tilt += tiltSpeed * dt;
        tiltSpeed *= exp(-dt / 2.0);

        life -= dt / (mLife * lifeS);
        if (pos.x < -0.2 || pos.x > 1.2 || pos.y < -0.2 || pos.y > 1.35)
            life = 0.0;
    } else if (random(i, seed) < min(amount * 0.6 * mSpawn, 0.95)) {
        for (int k = 0; k < 24; ++k) {
            float fk = float(k);
            vec2 c = vec2(random(i * 1.37 + fk, seed * 1.1), random(fk * 2.11 + i, seed * 1.7 + 3.0));
            vec2 bv = at(physTex, c).rg * 1.6;
            float spd = length(bv * vec2(aspect, 1.0));
            float edge = 1.0 - abs(at(fieldTex, c).b - 0.5) * 2.0;
            float mot = useMotion > 0.5 ? at(motionTex, c).r : 1.0;
            if (edge < 0.35 || mot < 0.3 || at(fxTex, c).a < 0.6)
                continue;

            vec2 g = blurGradient(c);
            float gLen = length(g);
            vec2 nout = gLen > 1e-5 ? -g / gLen : vec2(0.0);
            // Slow pieces only drip off the underside of the body.
            bool drip = mDrip > 0.0 && nout.y < -0.55 && spd < 0.15;
            if (spd < 0.15 && !drip)
                continue;
            if (drip && random(i + 3.0, seed * 2.3) > 0.25)
                continue;

            vec4 hh = vec4(random(i, seed + 7.0), random(i + 9.0, seed), random(seed, i * 3.0),
                           random(seed * 0.7, i + 11.0));
            float strong = smoothstep(0.15, 1.2, spd);
            vec2 carry = bv * mInherit * inertia;

            pos = c;
            if (drip)
                vel = vec2(0.0, -0.05);
            else
                vel = carry + nout * mPop * (0.6 + 0.8 * hh.z) * (0.5 + strong) * vec2(1.0 / aspect, 1.0) * inertia +
                      (hh.xy - 0.5) * vec2(0.14 / aspect, 0.14) * (0.5 + strong);

            // Some fly towards the camera, some away.
            z = 0.0;
            zVel = drip ? 0.0 : (hh.w - 0.5) * 2.0 * (mPop * 1.8 + 0.15) * (0.4 + strong) * inertia;

            life = 1.0;
            gravity = (mG >= 0.0 && mG < 0.5) ? 0.02 + 0.12 * hh.x : mG * (0.8 + 0.4 * hh.x);
            angle = 0.0;
            spin = (hh.y - 0.5) * 2.0 * mSpin * (0.5 + strong);
            tilt = 0.0;
            tiltSpeed = (hh.z - 0.5) * 2.0 * (mSpin * 1.2 + 0.4) * (0.4 + strong);

            // A wide log-normal spread: many small bits, a few big chunks.
            float sMid = 0.5 * (mSizeMin + mSizeMax);
            float target = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
            size = mix(sMid, target, strong * abs(mSizeBy)) * (0.65 + 0.7 * hh.z);
            size *= exp((hh.w - 0.5) * 1.9);
            size = clamp(size, mSizeMin * 0.4, mSizeMax * 2.0);

            // Light pieces are flung harder, heavy ones lag.
            float massK = clamp(size / max(sMid, 1e-4), 0.4, 2.5);
            if (!drip)
                vel = (vel - carry) / sqrt(massK) + carry * (0.7 + 0.6 * fract(hh.y * 5.3));

            lifeS = 0.6 + 0.8 * fract(hh.x * 7.31 + hh.w);
            phase = hh.x * 97.0;
            spawned = 1.0;
            break;
        }
    }

    if (stage < 0.5)
        fragColor = vec4(pos, vel);
    else if (stage < 1.5)
        fragColor = vec4(max(life, 0.0), gravity, angle, spin);
    else if (stage < 2.5)
        fragColor = vec4(size, phase, spawned, lifeS);
    else
        fragColor = vec4(z, zVel, tilt, tiltSpeed);
}
