
// Vesk Goo: thick glossy slime clinging to the person's outline, swinging with
// the body's inertia and hanging drips down the frame.

// Four colours per palette: dark, base, light, highlight.
const int DP[20] = int[20](
    0x1e0638, 0x7a2bd6, 0xc58cff, 0xffe8ff, // Purple
    0x06240a, 0x2fbf2a, 0x9dff6a, 0xf4ffe0, // Green
    0x000000, 0x141414, 0x4a4a55, 0xe8e8ff, // Black Oil
    0x3a0620, 0xe0307a, 0xff9ccf, 0xffffff, // Pink Chrome
    0x200000, 0x9a0008, 0xff2a2a, 0xffd0d0  // Blood
);

vec3 dp(int p, int i) { return hex(DP[4 * clamp(p, 0, 4) + clamp(i, 0, 3)]); }

// Height of the slime at P (aspect space); it covers where this exceeds ~0.5.
float slimeH(vec2 P, float t)
{
    float b = field(toUV(P)).b;
    float band = 1.0 - 2.0 * abs(b - 0.5);

    // The liquid and the drips lag behind the body; the band stays on the edge.
    vec2 Pn = P - 2.0 * inertiaP(toUV(P));

    float n = fbm2(7.0 * Pn + vec2(0.0, 0.15 * t));
    float n2 = vnoise(30.0 * Pn + vec2(0.2 * t, 0.35 * t));
    float h = band * (0.3 + 0.8 * Thickness) + 1.1 * (n - 0.5) + 0.22 * (n2 - 0.5);

    // One drip candidate per column, 32 columns per picture height. The taps
    // run in a loop only as long as the pixel needs: a software rasteriser
    // runs a loop's steps while some pixel of the group still takes one
    // (the first always), but an if's body, or an unrolled step, even where
    // none of its pixels takes it. Every use of a height passes it through a
    // smoothstep from 0.5, below which all heights are the same nothing, so
    // the taps stop where a drip could not lift the height past 0.5 (its
    // width shrinks with k, so neither could the later taps); 0.499 leaves
    // room for rounding.
    float column = floor(32.0 * Pn.x);
    float hc = hash11(1.7 * column + 3.0);
    int dripTaps = hc > 1.0 - Drips ? 5 : 0;
    // Each drip grows at its own pace, then starts again from zero.
    float len = Drip_Length * 0.25 * (0.3 + hc * hc) * fract(0.1 * t * (0.4 + hc) + 5.0 * hc);
    float across = abs(fract(32.0 * Pn.x) - 0.5);
    for (int k = 1; k <= dripTaps; ++k) {
        float w = mix(0.45, 0.25, float(k) / 5.0);
        if ((1.0 - across / w) * 0.9 < 0.499) {
            dripTaps = 0;
        } else {
            float d = len * float(k) / 5.0;
            float bb = 1.0 - 2.0 * abs(field(toUV(P + vec2(0.0, d))).b - 0.5);
            h = max(h, step(0.6, bb) * (1.0 - across / w) * 0.9);
        }
    }
    return h;
}

void main()
{
    vec2 uv = i_uv / maxUV;
    vec2 P = toP(uv);
    int pal = int(floor(Palette + 0.5));
    vec4 F = field(uv);
    float body = maskAt(uv);
    float t = time * Flow;

    // The height here, none far from any person; where slime shows, also the
    // heights a step to each side for the normal. As with the drips, a loop
    // only as long as the pixel needs lets a software rasteriser skip the
    // neighbours wherever no pixel of a group shows slime.
    const float e = 0.003;
    const vec2 steps[5] = vec2[5](vec2(0.0), vec2(e, 0.0), vec2(-e, 0.0), vec2(0.0, e), vec2(0.0, -e));
    float h[5] = float[5](0.0, 0.0, 0.0, 0.0, 0.0);
    float s0 = 0.0;
    int heights = (F.b > 0.004 || body > 0.0) ? 1 : 0;
    for (int k = 0; k < heights; ++k) {
        h[k] = slimeH(P + steps[k], t);
        if (k == 0) {
            s0 = smoothstep(0.5, 0.56, h[0]);
            heights = s0 > 0.0 ? 5 : 1;
        }
    }

    vec4 res = outPM(srcRGB(uv) * (1.0 - Body_Dim), body);

    if (s0 > 0.0) {
        float hx = smoothstep(0.5, 0.95, h[1]) - smoothstep(0.5, 0.95, h[2]);
        float hy = smoothstep(0.5, 0.95, h[3]) - smoothstep(0.5, 0.95, h[4]);
        vec3 N = normalize(vec3(-vec2(hx, hy) / (2.0 * e) * 0.012, 1.0));

        vec3 Ld = normalize(vec3(-0.4, 0.6, 0.7));
        float df = max(dot(N, Ld), 0.0);
        float sp = pow(max(dot(reflect(-Ld, N), vec3(0.0, 0.0, 1.0)), 0.0), mix(8.0, 60.0, Gloss));

        vec3 c = mix(dp(pal, 0), dp(pal, 1), df);
        c = mix(c, dp(pal, 2), 0.6 * smoothstep(0.6, 1.0, df));
        c += dp(pal, 3) * sp * Gloss;
        c += (0.5 + 0.5 * cos(TAU * (vec3(0.0, 0.33, 0.67) + N.x + 0.5 * N.y))) * Iridescence * 0.25 * df;

        res = over(outPM(c, s0), res);
    }

    fragColor = safePM(vol3DPM(res, uv, Volume_3D));
}
