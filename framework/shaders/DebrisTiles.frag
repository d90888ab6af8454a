#version 410 core
// Which debris pieces can touch each tile of output pixels, for the drawing
// pass: a live piece whose culling circle comes near the tile, and, for
// tiles reaching into the bottom band, a live piece low enough to shade the
// floor. The 96 answers are bits, 24 to a channel (whole numbers up to 2^24
// are exact in a float). The drawing pass still makes its own tests at every
// pixel, only over these pieces, so it draws the same picture; the tile's
// rectangle is taken a pixel wider on every side to stay on the safe side.
out vec4 tileBits;

uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform vec2 viewSize; // output pixels
uniform float tileSize;
uniform float aspect;
uniform float lastDt;
uniform float mStretch;
uniform float mExpand;
uniform float mFlutA;

const float DCAM = 2.0;

void main()
{
    vec2 first = floor(gl_FragCoord.xy) * tileSize;
    vec2 low = (first - 1.0) / viewSize;
    vec2 high = (first + tileSize + 1.0) / viewSize;
    vec2 Plow = vec2(low.x * aspect, low.y);
    vec2 Phigh = vec2(high.x * aspect, high.y);
    vec2 C = vec2(aspect * 0.5, 0.5);
    bool floorBand = low.y < 0.08;

    vec4 bits = vec4(0.0);
    for (int index = 0; index < 96; ++index) {
        ivec2 texel = ivec2(index, 0);
        vec4 S0 = texelFetch(s0Tex, texel, 0);
        float life = texelFetch(s1Tex, texel, 0).r;
        float size = texelFetch(s2Tex, texel, 0).x;
        float z = texelFetch(s3Tex, texel, 0).x;
        // The piece's place and reach as the drawing pass works them out.
        float persp = DCAM / max(DCAM + z, 0.35);
        vec2 cp = C + (vec2(S0.x * aspect, S0.y) - C) * persp;
        float spd = length(vec2(S0.z * aspect, S0.w) * persp);
        float sz0 = size * persp;
        float ext = sz0 * (1.0 + mStretch * spd * 8.0) * (1.0 + mExpand) * 1.7 + mFlutA * 0.2 + spd * lastDt * 1.5;

        // Written as the drawing pass's tests are, so a value that is not a
        // number keeps the piece in, as it does there.
        bool reaches = !(life <= 0.0) && !(length(clamp(cp, Plow, Phigh) - cp) > ext * 1.001 + 1e-6);
        bool shades = floorBand && S0.y - 0.03 < 0.2 && !(life < 0.001);
        if (reaches || shades)
            bits[index / 24] += exp2(float(index % 24));
    }
    tileBits = bits;
}
