#version 410 core
// Temporal smoothing of the field: small changes follow slowly, large ones at once.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

// NaN or inf from a float input or in history must not be kept. Judged on
// the bit pattern (an all-ones exponent), which unlike isnan cannot be
// optimised away.
bool finite4(vec4 v) { return all(notEqual(floatBitsToUint(v) & uvec4(0x7f800000u), uvec4(0x7f800000u))); }

void main()
{
    vec4 cur = texture(curTex, uv);
    vec4 prev = texture(prevTex, uv);
    prev = finite4(prev) ? prev : cur;
    vec4 a = clamp(amin + smoothstep(0.06, 0.35, abs(cur - prev)), 0.0, 1.0);
    fragColor = warm > 0.5 ? mix(prev, cur, a) : cur;
}
