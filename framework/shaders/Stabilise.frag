#version 410 core
// Input stabilisation: the alpha follows the camera with a lag, and pixels
// that fade out keep their last colour instead of turning black.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

// NaN or inf from a float input or in history must not be kept.
bool finite4(vec4 v) { return !any(isnan(v)) && !any(isinf(v)); }

void main()
{
    vec4 c = texture(inputTexture, uv);
    c = finite4(c) ? c : vec4(0.0);
    vec4 p = texture(prevTex, uv);
    p = finite4(p) ? p : c;
    float k = clamp(amin + smoothstep(0.1, 0.45, abs(c.a - p.a)), 0.0, 1.0);
    float a = warm > 0.5 ? mix(p.a, c.a, k) : c.a;
    vec3 colour = c.a > 0.02 ? c.rgb / c.a : (p.a > 0.001 ? p.rgb / p.a : vec3(0.0));
    fragColor = vec4(colour * a, a);
}
