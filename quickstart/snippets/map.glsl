
// Clamped linear remapping.
float map(float value, float inMin, float inMax, float outMin, float outMax)
{
    float t = clamp((value - inMin) / (inMax - inMin), 0.0, 1.0);
    return mix(outMin, outMax, t);
}

vec2 map(vec2 value, vec2 inMin, vec2 inMax, vec2 outMin, vec2 outMax)
{
    vec2 t = clamp((value - inMin) / (inMax - inMin), 0.0, 1.0);
    return mix(outMin, outMax, t);
}

float map(float value, float outMin, float outMax)
{
    return mix(outMin, outMax, clamp(value, 0.0, 1.0));
}

vec2 map(vec2 value, vec2 outMin, vec2 outMax)
{
    return mix(outMin, outMax, clamp(value, 0.0, 1.0));
}
