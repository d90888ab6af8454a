#version 410 core
// Copies the picture area of the frame source into an echo slot.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;

void main()
{
    vec4 c = texture(inputTexture, uv * maxUV);
    // A non-finite texel of a float input (an all-ones exponent) counts as transparent.
    bool finite = all(notEqual(floatBitsToUint(c) & uvec4(0x7f800000u), uvec4(0x7f800000u)));
    fragColor = finite ? c : vec4(0.0);
}
