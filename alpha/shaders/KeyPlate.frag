// The learned background plate: rgb the background, a the variance of its
// noise. While learning, the running mean of the frames; afterwards it
// follows the picture slowly where the matte says background (light
// changes), and quickly where something has stood perfectly still for long
// (a moved chair) - never where a performer merely pauses. Where the input
// is transparent there is no picture to learn and the plate follows at once.

uniform sampler2D plateTex;
uniform sampler2D matteTex;
uniform sampler2D statsTex;
uniform float statsTop;
uniform float learnWeight; // 1 / (frames learned + 1) while learning, else 0
uniform float adaptRate;   // share per frame where background
uniform float healRate;    // share per frame where steady for long
uniform float healAfter;   // seconds

void main()
{
    vec4 c = inputSmooth(uv);
    vec4 prev = texture(plateTex, uv);
    if (!keyFinite(prev))
        prev = vec4(c.rgb, 4e-4);
    vec4 matte = texture(matteTex, uv);
    vec3 diff = c.rgb - prev.rgb * exposureGain(statsTex, statsTop);
    float variance = min(dot(diff, diff) / 3.0, 0.01);
    float empty = 1.0 - step(0.02, c.a);

    if (learnWeight > 0.0) {
        float w = max(learnWeight, empty);
        float v = w >= 1.0 ? 4e-4 : mix(prev.a, variance, w);
        fragColor = vec4(mix(prev.rgb, c.rgb, w), clamp(v, 1e-5, 0.01));
        return;
    }
    float background = 1.0 - smoothstep(0.2, 0.5, matte.r);
    float rate = max(max(background * adaptRate, step(healAfter, matte.g) * healRate), empty);
    // Where there is no picture the noise starts again from its first guess.
    float v = mix(mix(prev.a, variance, background * adaptRate), 4e-4, empty);
    fragColor = vec4(mix(prev.rgb, c.rgb, rate), clamp(v, 1e-5, 0.01));
}
