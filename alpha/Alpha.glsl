// Vesk Alpha: ordinary video in, a premultiplied picture out whose alpha is
// the performer. The matte, the plate and the screen statistics come from
// the keyer's own stages; this draw only puts them together for the view.

uniform sampler2D keyMatte; // r refined (blurred, choked, smoothed over time), a the raw matte
uniform sampler2D keyPlate; // the learned plate, or the screen's local colour
// From the key colour, worked out once on the CPU: its chroma direction and
// the direction across it, and its strongest channel (1 there, 0 elsewhere).
uniform vec3 keyE1;
uniform vec3 keyE2;
uniform vec3 keyPrimary;

// Every view and mode is worked out and the chosen one picked, without
// branches: all of it is a few operations on three taps.
void main()
{
    vec2 uv = i_uv / maxUV;
    vec4 src = srcPM(uv);
    vec4 matte = texture(keyMatte, uv);
    vec3 plate = clamp(texture(keyPlate, uv).rgb, 0.0, 1.0);
    int view = int(floor(View + 0.5));
    int mode = int(floor(Mode + 0.5));

    // The chroma and luma keys are a function of the pixel alone: worked out
    // again here at the output's own resolution, with what the smaller key
    // passes changed (blur, choke, time) added on. The difference key is
    // the refined matte stretched over the output.
    float own = mode == 1 ? chromaAlpha(src.rgb, plate, keyE1, keyE2, Tolerance, Softness)
                          : smoothstep(Luma_Min, max(Luma_Max, Luma_Min + 1e-3), luma(src.rgb));
    float m = clamp(mode == 0 ? matte.r : own + matte.r - matte.a, 0.0, 1.0);
    float a = m * src.a;

    // Chroma: an edge pixel is performer and screen mixed by the matte, so
    // taking the screen's share out leaves the performer premultiplied; then
    // the key's strongest channel is held down to the larger of the other
    // two in what is kept (spill).
    vec3 unmixed = max(src.rgb - (1.0 - m) * src.a * plate, vec3(0.0));
    vec3 straight = a > 1e-4 ? unmixed / a : vec3(0.0);
    vec3 others = straight - 2.0 * keyPrimary;
    float spill = max(dot(straight, keyPrimary) - max(others.r, max(others.g, others.b)), 0.0);
    vec3 chroma = clamp(straight - Spill * spill * keyPrimary, 0.0, 1.0) * a;
    vec4 keyed = vec4(mode == 1 ? chroma : src.rgb * m, a);

    // The matte white on black; what the key compares against (the learned
    // plate, the screen's local colour, the input for a luma key).
    vec3 picture = src.a > 1e-4 ? src.rgb / src.a : vec3(0.0);
    vec4 compared = vec4(mode == 2 ? clamp(picture, 0.0, 1.0) : plate, 1.0);
    fragColor = view == 1 ? vec4(vec3(a), 1.0) : (view == 2 ? compared : keyed);
}
