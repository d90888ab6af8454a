#version 410 core
// One texel per 16x16 texels of the field: 1 where some texel of them, or
// one beside them, holds anything but zero (or anything not finite) in what
// the physics reads: the field's soft blur and luma, the velocity and
// displacement, the spring's velocity and signal. The physics writes zero
// wherever all of these are zero within its reach, which TileSplit's margin
// adds: the flow window reaches four texels, its gradients two more, and the
// spread of the velocity four, so one block covers it.
out vec4 fragColor;
uniform sampler2D fieldTex;
uniform sampler2D physTex;
uniform sampler2D physVTex;
uniform vec2 drawSize; // the field, texels

const float blockSide = 16.0;

bool finite4(vec4 v) { return all(notEqual(floatBitsToUint(v) & uvec4(0x7f800000u), uvec4(0x7f800000u))); }
bool busy4(vec4 v) { return !finite4(v) || any(notEqual(v, vec4(0.0))); }

bool anyBusy(sampler2D tex, vec2 at, bool allChannels)
{
    if (busy4(textureGather(tex, at, 1)) || busy4(textureGather(tex, at, 3)))
        return true;
    return allChannels && (busy4(textureGather(tex, at, 0)) || busy4(textureGather(tex, at, 2)));
}

void main()
{
    ivec2 first = ivec2(clamp(floor(gl_FragCoord.xy) * blockSide - 1.0, vec2(0.0), drawSize - 1.0));
    ivec2 last = ivec2(clamp(floor(gl_FragCoord.xy) * blockSide + blockSide, vec2(0.0), drawSize - 1.0));
    bool busy = false;
    // A gather at the corner shared by texels (x, y) and (x + 1, y + 1)
    // returns those four.
    for (int y = first.y; y <= last.y && !busy; y += 2)
        for (int x = first.x; x <= last.x && !busy; x += 2) {
            vec2 at = (vec2(x, y) + 1.0) / drawSize;
            busy = anyBusy(fieldTex, at, false) || anyBusy(physTex, at, true) || anyBusy(physVTex, at, true);
        }
    fragColor = vec4(busy ? 1.0 : 0.0);
}
