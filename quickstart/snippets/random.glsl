
// Integer hash random numbers (linear congruential steps on unsigned ints).
const uint random_k = 1103515245u;

vec3 random3(uvec3 x)
{
    x = ((x >> 8u) ^ x.yzx) * random_k;
    x = ((x >> 8u) ^ x.yzx) * random_k;
    x = ((x >> 8u) ^ x.yzx) * random_k;
    return vec3(x) * (1.0 / float(0xffffffffu));
}

float random(uvec2 x)
{
    uvec2 q = random_k * ((x >> 1u) ^ x.yx);
    uint n = random_k * (q.x ^ (q.y >> 3u));
    return float(n) * (1.0 / float(0xffffffffu));
}

float random()
{
    uvec2 p = uvec2(gl_FragCoord.xy) + uvec2(resolution) * uint(frame);
    return random(p);
}
