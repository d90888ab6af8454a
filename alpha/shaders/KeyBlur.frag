// Horizontal Gaussian of the raw matte (r); the luma (g) passes through and
// the raw matte itself goes on in b.
uniform sampler2D src;
uniform vec2 dir;    // one key texel along the blur
uniform vec2 tapOffsets; // key texels, the two pairs
uniform vec3 tapWeights; // the centre, then each pair's side

void main()
{
    vec4 centre = texture(src, uv);
    float sum = tapWeights.x * centre.r;
    sum += tapWeights.y * (texture(src, uv - dir * tapOffsets.x).r + texture(src, uv + dir * tapOffsets.x).r);
    sum += tapWeights.z * (texture(src, uv - dir * tapOffsets.y).r + texture(src, uv + dir * tapOffsets.y).r);
    fragColor = vec4(sum, centre.g, centre.r, 1.0);
}
