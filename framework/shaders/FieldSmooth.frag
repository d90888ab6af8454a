#version 410 core
// Temporal smoothing of the field: small changes follow slowly, large ones at once.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

void main()
{
    vec4 cur = texture(curTex, uv);
    vec4 prev = texture(prevTex, uv);
    vec4 a = clamp(amin + smoothstep(0.06, 0.35, abs(cur - prev)), 0.0, 1.0);
    fragColor = warm > 0.5 ? mix(prev, cur, a) : cur;
}
