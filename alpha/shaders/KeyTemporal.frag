// The vertical Gaussian, choke and edge ramp of the matte, then its
// temporal smoothing: small changes (noise, flicker) follow slowly, large
// ones (a moving performer) at once, so motion does not smear. Output
// r = matte, g = seconds the pixel's luma has stayed steady, b = its luma,
// a = the raw matte this frame's was refined from (for the main draw).

uniform sampler2D src;     // horizontally blurred matte, luma in g, raw matte in b
uniform sampler2D prevTex; // last frame's output
uniform vec2 dir;
uniform vec2 tapOffsets; // key texels, the two pairs
uniform vec3 tapWeights; // the centre, then each pair's side
uniform float centre;      // the blurred level that becomes 0.5
uniform float ramp;        // half width of the edge ramp
uniform float amin;        // the share of the new matte taken at least
uniform float warm;        // 1 when prevTex holds a previous frame
uniform float stepSeconds;

void main()
{
    vec4 here = texture(src, uv);
    float sum = tapWeights.x * here.r;
    sum += tapWeights.y * (texture(src, uv - dir * tapOffsets.x).r + texture(src, uv + dir * tapOffsets.x).r);
    sum += tapWeights.z * (texture(src, uv - dir * tapOffsets.y).r + texture(src, uv + dir * tapOffsets.y).r);
    float m = clamp((sum - (centre - ramp)) / (2.0 * ramp), 0.0, 1.0);
    float y = here.g;

    vec4 prev = texture(prevTex, uv);
    bool history = warm > 0.5 && keyFinite(prev);
    float k = clamp(amin + smoothstep(0.1, 0.45, abs(m - prev.r)), 0.0, 1.0);
    float matte = history ? mix(prev.r, m, k) : m;
    float steady = history && abs(y - prev.b) < 0.035 ? prev.g + stepSeconds : 0.0;
    fragColor = vec4(clamp(matte, 0.0, 1.0), min(steady, 1000.0), y, here.b);
}
