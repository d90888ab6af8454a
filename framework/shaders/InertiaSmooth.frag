#version 410 core
// The 9-tap golden-angle low-pass of the inertial displacement, made once per
// frame for large outputs instead of per output pixel.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D physTex;
uniform float aspYX;

void main()
{
    vec2 sum = vec2(0.0);
    for (int k = 0; k <= 8; ++k) {
        float a = 2.39996 * float(k);
        float r = k == 0 ? 0.0 : 0.04 * sqrt(float(k) / 8.0);
        vec2 o = vec2(cos(a) * r * aspYX, sin(a) * r);
        float w = k == 0 ? 2.0 : 1.0;
        sum += w * texture(physTex, clamp(uv + o, 0.0, 1.0)).ba;
    }
    fragColor = vec4(sum / 10.0, 0.0, 1.0);
}
