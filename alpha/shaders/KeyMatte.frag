// The raw matte of the frame: r = how much the pixel is the performer,
// g = its luma (for the steadiness test of the temporal pass).

uniform sampler2D plateTex;
uniform sampler2D statsTex;
uniform float statsTop;
uniform float threshold;
uniform float shadows;
uniform float tolerance;
uniform float softness;
uniform float lumaMin;
uniform float lumaMax;

// Against the learned plate, scaled by the frame's exposure gain. The
// distance is split into a change of brightness (along the plate colour)
// and a change of colour (across it), both in units of the plate's noise. A
// moderate darkening that keeps the colour is a shadow and hardly counts.
float differenceMatte(vec3 c, vec2 p)
{
    vec4 plate = texture(plateTex, p);
    vec3 b = plate.rgb * exposureGain(statsTex, statsTop);
    float sigma = clamp(sqrt(max(plate.a, 0.0)), 0.006, 0.12);
    float bb = dot(b, b);
    float nb = sqrt(bb);
    float brightness = bb > 1e-6 ? dot(c, b) / bb : 1.0 + length(c) / 0.02;
    float colour = length(c - min(brightness, 8.0) * b);
    float brighter = max(brightness - 1.0, 0.0) * nb;
    float shadowFloor = 1.0 - 0.75 * shadows;
    float inShadow = smoothstep(shadowFloor - 0.1, shadowFloor + 0.05, brightness);
    float darker = max(1.0 - brightness, 0.0) * nb * mix(1.0, 0.12, inShadow);
    float distance = max(colour * mix(1.0, 0.7, inShadow * step(brightness, 1.0)), max(brighter, darker));
    float limit = mix(9.0, 2.5, threshold) * sigma + 0.015;
    return smoothstep(0.6 * limit, 1.4 * limit, distance);
}

// Against the screen's local colour: fully transparent at the screen's own
// dominance (less the tolerance), opaque at none, linear between so mixed
// edge pixels get a mixed alpha.
float chromaMatte(vec3 c, vec2 p)
{
    vec3 e1, e2;
    keyBasis(keyColour, e1, e2);
    vec3 screen = screenAt(statsTex, statsTop, p, keyColour);
    float reference = max(dominance(screen, e1, e2), 1e-3);
    float high = reference * (1.0 - 0.6 * tolerance);
    float low = high * (1.0 - softness);
    return 1.0 - clamp((dominance(c, e1, e2) - low) / max(high - low, 1e-4), 0.0, 1.0);
}

void main()
{
    vec3 c = inputSmooth(uv).rgb;
    float m;
    if (keyMode < 0.5)
        m = differenceMatte(c, uv);
    else if (keyMode < 1.5)
        m = chromaMatte(c, uv);
    else
        m = smoothstep(lumaMin, max(lumaMax, lumaMin + 1e-3), keyLuma(c));
    fragColor = vec4(m, keyLuma(c), 0.0, 1.0);
}
