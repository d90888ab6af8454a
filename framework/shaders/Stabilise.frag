#version 410 core
// Input stabilisation: the alpha follows the camera with a lag, and pixels
// that fade out keep their last colour instead of turning black.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

// NaN or inf from a float input or in history must not be kept. Judged on
// the bit pattern (an all-ones exponent), which unlike isnan cannot be
// optimised away.
bool finite4(vec4 v) { return all(notEqual(floatBitsToUint(v) & uvec4(0x7f800000u), uvec4(0x7f800000u))); }

void main()
{
    vec4 c = texture(inputTexture, uv);
    c = finite4(c) ? c : vec4(0.0);
    vec4 p = texture(prevTex, uv);
    p = finite4(p) ? p : c;
    float k = clamp(amin + smoothstep(0.1, 0.45, abs(c.a - p.a)), 0.0, 1.0);
    float a = c.a;
    if (warm > 0.5) {
        // The pair is 8-bit: a step of less than half a level rounds back to
        // where it was and would keep a faint ghost for good. Moving at least
        // that far (never past the input) lets the alpha settle on the input.
        float d = c.a - p.a;
        a = p.a + sign(d) * min(abs(d), max(abs(d) * k, 0.6 / 255.0));
    }
    vec3 colour = c.a > 0.02 ? c.rgb / c.a : (p.a > 0.001 ? p.rgb / p.a : vec3(0.0));
    fragColor = vec4(colour * a, a);
}
