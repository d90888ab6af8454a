// Vesk Alpha: ordinary video in, a premultiplied picture out whose alpha is
// the performer. The matte, the plate and the screen statistics come from
// the keyer's own stages; this draw only puts them together for the view.

uniform sampler2D keyMatte;
uniform sampler2D keyPlate;
uniform sampler2D keyStats;
uniform float keyStatsTop;

void main()
{
    vec2 uv = i_uv / maxUV;
    vec4 src = srcPM(uv);
    float m = clamp(texture(keyMatte, uv).r, 0.0, 1.0);
    int view = int(floor(View + 0.5));
    int mode = int(floor(Mode + 0.5));
    // A red, green, blue run of parameters reaches the shader as one vec3
    // under the first one's name.
    vec3 key = Key_Red;

    if (view == 1) {
        // The matte alone, white on black.
        fragColor = vec4(vec3(m * src.a), 1.0);
        return;
    }
    if (view == 2) {
        // What the key compares against: the learned plate, or the screen's
        // local colour for a chroma key; the input for a luma key.
        vec3 plate = mode == 0 ? texture(keyPlate, uv).rgb
                   : mode == 1 ? screenAt(keyStats, keyStatsTop, uv, key)
                               : srcRGB(uv);
        fragColor = vec4(clamp(plate, 0.0, 1.0), 1.0);
        return;
    }

    float a = m * src.a;
    vec3 rgb = src.rgb * m;
    if (mode == 1) {
        // An edge pixel is performer and screen mixed by the matte: taking
        // the screen's share out leaves the performer premultiplied. Then the
        // key's hue is taken out of what is kept (spill).
        rgb = max(src.rgb - (1.0 - m) * src.a * screenAt(keyStats, keyStatsTop, uv, key), vec3(0.0));
        rgb = clamp(despill(a > 1e-4 ? rgb / a : vec3(0.0), key, Spill), 0.0, 1.0) * a;
    }
    fragColor = vec4(rgb, a);
}
