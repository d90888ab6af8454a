// The raw matte of the frame: r = how much the pixel is the performer,
// g = its luma (for the steadiness test of the temporal pass).

uniform sampler2D plateTex; // the learned plate, or the screen's local colour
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
    float shadowFloor = 1.0 - 0.82 * shadows;
    float inShadow = smoothstep(shadowFloor - 0.1, shadowFloor + 0.05, brightness);
    float darker = max(1.0 - brightness, 0.0) * nb * mix(1.0, 0.12, inShadow);
    float distance = max(colour * mix(1.0, 0.7, inShadow * step(brightness, 1.0)), max(brighter, darker));
    float limit = mix(5.5, 0.5, threshold) * sigma + 0.015;
    return smoothstep(0.6 * limit, 1.4 * limit, distance);
}

float chromaMatte(vec3 c, vec2 p)
{
    vec3 e1, e2;
    keyBasis(keyColour, e1, e2);
    return chromaAlpha(c, texture(plateTex, p).rgb, e1, e2, tolerance, softness);
}

void main()
{
    vec3 c = inputSmooth(uv).rgb;
#if KEY_MODE == 0
    float m = differenceMatte(c, uv);
#elif KEY_MODE == 1
    float m = chromaMatte(c, uv);
#else
    float m = smoothstep(lumaMin, max(lumaMax, lumaMin + 1e-3), keyLuma(c));
#endif
    fragColor = vec4(m, keyLuma(c), 0.0, 1.0);
}
