// Statistics of the frame at 64 texels across, whose mipmaps the other
// passes read. Difference mode: (w log(luma / plate luma), w) over pixels
// the previous matte called background, for the exposure gain. Chroma mode:
// (w rgb, w) over pixels that look like the screen, for its local colour.

uniform sampler2D plateTex;
uniform sampler2D matteTex;
uniform float plateReady;
uniform vec2 statsTexel;

void main()
{
    vec4 sum = vec4(0.0);
#if KEY_MODE == 0
    for (int k = 0; k < 16; ++k) {
        vec2 p = uv + (vec2(float(k % 4), float(k / 4)) - 1.5) * 0.25 * statsTexel;
        vec3 c = inputAt(p).rgb;
        vec3 b = texture(plateTex, p).rgb;
        float background = 1.0 - smoothstep(0.1, 0.3, texture(matteTex, p).r);
        float lc = keyLuma(c);
        float lb = keyLuma(b);
        // Clipped and near-black pixels say nothing about exposure.
        float w = plateReady * background * step(0.03, lc) * step(0.03, lb) * step(lc, 0.97) * step(lb, 0.97);
        float r = log(max(lc, 1e-3) / max(lb, 1e-3));
        w *= step(abs(r), 1.4);
        sum += vec4(w * r, w, 0.0, 0.0);
    }
#else
    vec3 e1, e2;
    keyBasis(keyColour, e1, e2);
    float keyLean = dominance(keyColour, e1, e2) / max(max(keyColour.r, max(keyColour.g, keyColour.b)), 0.04);
    for (int k = 0; k < 16; ++k) {
        vec2 p = uv + (vec2(float(k % 4), float(k / 4)) - 1.5) * 0.25 * statsTexel;
        vec3 c = inputAt(p).rgb;
        float v = max(c.r, max(c.g, c.b));
        float lean = dominance(c, e1, e2) / max(v, 0.04);
        float w = keyLean > 1e-3 ? smoothstep(0.35, 0.6, lean / keyLean) * step(0.04, v) : 0.0;
        sum += vec4(w * c, w);
    }
#endif
    fragColor = sum / 16.0;
}
