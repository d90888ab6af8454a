// How much a colour leans towards the key colour's hue, shared by the
// keyer's passes and its main draw. Colours are split into their grey part
// and a chroma part; the key's chroma direction is e1, the direction across
// it e2. "Dominance" is the chroma along e1 less the chroma across it: high
// on the screen, zero or below on greys, skin and clothes, and linear in the
// colour, so a pixel mixed from screen and performer has the mixed value.

void keyBasis(vec3 key, out vec3 e1, out vec3 e2)
{
    const vec3 grey = vec3(0.57735027);
    vec3 k = key - dot(key, grey) * grey;
    float len = length(k);
    // A grey key colour has no hue: green then.
    e1 = len > 1e-4 ? k / len : vec3(-0.40824829, 0.81649658, -0.40824829);
    e2 = cross(grey, e1);
}

float dominance(vec3 c, vec3 e1, vec3 e2) { return dot(c, e1) - abs(dot(c, e2)); }

// The screen's colour around p, from the mipmaps of the keyer's statistics
// (premultiplied by screen weight): the mean of the screen pixels of the
// finest cell holding enough of them, blended in from the whole frame's
// mean down to cells of about 1/64 of the picture width. So an unevenly lit
// screen is keyed against its own local colour.
vec3 screenAt(sampler2D stats, float topLevel, vec2 p, vec3 fallback)
{
    vec4 top = textureLod(stats, vec2(0.5), topLevel);
    vec3 colour = top.a > 1e-5 ? top.rgb / top.a : fallback;
    for (float level = topLevel - 1.0; level >= 0.0; level -= 1.0) {
        vec4 s = textureLod(stats, clamp(p, 0.0, 1.0), level);
        if (s.a > 1e-5)
            colour = mix(colour, s.rgb / s.a, smoothstep(0.04, 0.25, s.a));
    }
    return colour;
}

// The global exposure gain of the frame against the plate, from the top
// level of the difference statistics (the weighted mean of log ratios).
float exposureGain(sampler2D stats, float topLevel)
{
    vec4 s = textureLod(stats, vec2(0.5), topLevel);
    return s.g > 1e-5 ? clamp(exp(s.r / s.g), 0.25, 4.0) : 1.0;
}


// Against the screen's local colour: fully transparent at the screen's own
// dominance (less the tolerance), opaque at none, linear between so mixed
// edge pixels get a mixed alpha.
float chromaAlpha(vec3 c, vec3 screen, vec3 e1, vec3 e2, float tolerance, float softness)
{
    float reference = max(dominance(screen, e1, e2), 1e-3);
    float high = reference * (1.0 - 0.6 * tolerance);
    float low = high * (1.0 - softness);
    return 1.0 - clamp((dominance(c, e1, e2) - low) / max(high - low, 1e-4), 0.0, 1.0);
}
