// Writes the framework's helper textures and clocks straight into the output
// so tests can read them back from a float framebuffer. "Probe" selects what:
// 0 mask field, 1 body velocity and spring displacement, 2 motion history,
// 3 reveal trail, 4 (resolution, beat clock, frame step), 5 frame source.
uniform float probeFrameStep;

// The values read back are raw numbers, not a picture: the wrapper main
// must not clamp them into premultiplied colour.
#define FX_RAW_OUTPUT

void main()
{
    vec2 uv = i_uv / maxUV;
    int probe = int(Probe + 0.5);
    if (probe == 0)
        fragColor = field(uv);
    else if (probe == 1)
        fragColor = vec4(bodyVel(uv), inertiaD(uv));
    else if (probe == 2)
        fragColor = motionAt(uv);
    else if (probe == 3)
        fragColor = texture(revealField, i_uv);
    else if (probe == 4)
        fragColor = vec4(resolution, beatClock, probeFrameStep);
    else
        fragColor = srcPM(uv);
}
