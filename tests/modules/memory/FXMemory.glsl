// Writes the effect-memory inputs into the output so tests can read them
// from a float framebuffer. "Show" selects what:
// 0 red of echoAt(0), echoAt(1), echoAt(2), echoAt(7)
// 1 echoAge
// 2 (echoCount, stateDt, 0, 0) as the main draw sees them
// 3 stateCell: (passes since the memory was cleared, pass order code,
//   stateDt seen by the memory pass, a negative value that must store 0)
// 4 preCell: (42, 70000 and -70000 that must clamp, resolution.x of the pass)
// 5 preAt
// 6 sizes over 255, so they pass an 8-bit target: the pre target's width and
//   height, 1 / preTexel.x, and an opaque 1
// 7 (resolution.x of the pre-pass over 255, 0, 0, 1)
// Views 6 and 7 are opaque: the up-scaling blit of a reduced render scale
// clamps colour to alpha, which would hide any value above it.

// The values read back are raw numbers, not a picture: the wrapper main
// must not clamp them into premultiplied colour.
#define FX_RAW_OUTPUT

#ifdef FX_PRE
vec4 fxPre(vec2 uv)
{
    return vec4(42.0, 70000.0, -70000.0, resolution.x);
}
#endif

#ifdef FX_STATE
vec4 fxState(vec2 uv)
{
    vec4 previous = stateCell(uv);
    // Pass k turns c into 4c + k + 1 and pass 0 starts at 1, so passes
    // 0, 1, 2 each reading the one before end at 27 and no other order does.
    float order = stateIter == 0 ? 1.0 : previous.g * 4.0 + float(stateIter) + 1.0;
    return vec4(previous.r + 1.0, order, stateDt, -7.0);
}
#endif

void main()
{
    vec2 uv = i_uv / maxUV;
    int show = int(Show + 0.5);
    if (show == 0)
        fragColor = vec4(echoAt(0, uv).r, echoAt(1, uv).r, echoAt(2, uv).r, echoAt(7, uv).r);
    else if (show == 1)
        fragColor = echoAge;
    else if (show == 2)
        fragColor = vec4(float(echoCount), stateDt, 0.0, 0.0);
    else if (show == 3)
        fragColor = stateCell(uv);
    else if (show == 4)
        fragColor = preCell(uv);
    else if (show == 5)
        fragColor = preAt(uv);
    else if (show == 6)
        fragColor = vec4(vec2(textureSize(preTex, 0)), 1.0 / preTexel.x, 255.0) / 255.0;
    else
        fragColor = vec4(preCell(uv).a / 255.0, 0.0, 0.0, 1.0);
}
