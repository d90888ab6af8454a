#version 410 core
// Copies the picture area of the frame source into an echo slot.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;

void main()
{
    vec4 c = texture(inputTexture, uv * maxUV);
    // A non-finite texel of a float input counts as transparent.
    fragColor = any(isnan(c)) || any(isinf(c)) ? vec4(0.0) : c;
}
