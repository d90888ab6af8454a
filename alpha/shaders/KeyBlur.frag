// Horizontal Gaussian of the raw matte (r); g passes through.
uniform sampler2D src;
uniform vec2 dir;    // one key texel along the blur
uniform float sigma; // key texels

void main()
{
    vec4 centre = texture(src, uv);
    float stride = max(1.0, sigma / 2.4);
    float sum = 0.0;
    float weights = 0.0;
    for (int i = -6; i <= 6; ++i) {
        float x = float(i) * stride;
        float w = exp(-0.5 * x * x / (sigma * sigma));
        sum += w * texture(src, uv + dir * x).r;
        weights += w;
    }
    fragColor = vec4(sum / weights, centre.g, 0.0, 1.0);
}
