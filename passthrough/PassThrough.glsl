void main()
{
    vec4 texel = texture(inputTexture, i_uv);
    // A float input may hold NaN or infinite texels; the host gets a picture
    // it can composite, so such a texel shows as transparent.
    bool finite = !any(isnan(texel)) && !any(isinf(texel));
    fragColor = finite ? texel : vec4(0.0);
}
