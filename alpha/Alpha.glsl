// Vesk Alpha: ordinary video in, a premultiplied picture out whose alpha is
// the performer. The matte, the plate and the screen statistics come from
// the keyer's own stages; this draw only puts them together for the view.

uniform sampler2D keyMatte; // refined: blurred, choked, smoothed over time
uniform sampler2D keyRaw;   // the raw matte it was refined from
uniform sampler2D keyPlate; // the learned plate, or the screen's local colour

// Every view and mode is worked out and the chosen one picked, without
// branches: all of it is a few operations on three taps.
void main()
{
    vec2 uv = i_uv / maxUV;
    vec4 src = srcPM(uv);
    float refined = texture(keyMatte, uv).r;
    vec3 plate = clamp(texture(keyPlate, uv).rgb, 0.0, 1.0);
    int view = int(floor(View + 0.5));
    int mode = int(floor(Mode + 0.5));
    // A red, green, blue run of parameters reaches the shader as one vec3
    // under the first one's name.
    vec3 key = Key_Red;

    // The chroma and luma keys are a function of the pixel alone: worked out
    // again here at the output's own resolution, with what the smaller key
    // passes changed (blur, choke, time) added on. The difference key is
    // the refined matte stretched over the output.
    vec3 e1, e2;
    keyBasis(key, e1, e2);
    float own = mode == 1 ? chromaAlpha(src.rgb, plate, e1, e2, Tolerance, Softness)
                          : smoothstep(Luma_Min, max(Luma_Max, Luma_Min + 1e-3), luma(src.rgb));
    float m = clamp(mode == 0 ? refined : own + refined - texture(keyRaw, uv).r, 0.0, 1.0);
    float a = m * src.a;

    // Chroma: an edge pixel is performer and screen mixed by the matte, so
    // taking the screen's share out leaves the performer premultiplied; then
    // the key's hue is held down in what is kept (spill).
    vec3 unmixed = max(src.rgb - (1.0 - m) * src.a * plate, vec3(0.0));
    vec3 chroma = clamp(despill(a > 1e-4 ? unmixed / a : vec3(0.0), key, Spill), 0.0, 1.0) * a;
    vec4 keyed = vec4(mode == 1 ? chroma : src.rgb * m, a);

    // The matte white on black; what the key compares against (the learned
    // plate, the screen's local colour, the input for a luma key).
    vec3 straight = src.a > 1e-4 ? src.rgb / src.a : vec3(0.0);
    vec4 compared = vec4(mode == 2 ? clamp(straight, 0.0, 1.0) : plate, 1.0);
    fragColor = view == 1 ? vec4(vec3(a), 1.0) : (view == 2 ? compared : keyed);
}
