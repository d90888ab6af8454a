#version 410 core
// Stretches the reduced-size effect picture over the output.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;

void main()
{
    // Finite, alpha 0..1 and premultiplied whatever the target holds.
    vec4 c = texture(src, uv);
    c = mix(c, vec4(0.0), isnan(c));
    c.a = clamp(c.a, 0.0, 1.0);
    fragColor = vec4(clamp(c.rgb, vec3(0.0), vec3(c.a)), c.a);
}
