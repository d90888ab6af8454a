uniform float gain;

void main()
{
    vec4 texel = texture(inputTexture, i_uv);
    bool finite = !any(isnan(texel)) && !any(isinf(texel));
    fragColor = finite ? texel * gain : vec4(0.0);
}
