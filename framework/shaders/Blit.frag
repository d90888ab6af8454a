#version 410 core
// Stretches the reduced-size effect picture over the output.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;

void main()
{
    // Finite, alpha 0..1 and premultiplied whatever the target holds; the
    // finite test reads the bit pattern, which cannot be optimised away.
    vec4 c = texture(src, uv);
    bool finite = all(notEqual(floatBitsToUint(c) & uvec4(0x7f800000u), uvec4(0x7f800000u)));
    c = finite ? clamp(c, 0.0, 1.0) : vec4(0.0);
    fragColor = vec4(min(c.rgb, vec3(c.a)), c.a);
}
