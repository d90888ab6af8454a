// Writes the framework's helper textures and clocks straight into the output
// so tests can read them back from a float framebuffer. "Probe" selects what:
// 0 mask field, 1 body velocity (rg) and spring displacement (ba), 2 motion
// history, 3 reveal trail, 4 (resolution, beat clock, frame step), 5 frame
// source, 6 a one-pixel checker of the target's pixels with the pixel
// position over resolution (tells a reduced-size draw from a full-size one),
// 7 the shift the wrapper main applied to the effect's coordinate, in uv
// (rg), beside the spring displacement it was made from (ba), 8 an opaque
// flat colour.
//
// This text never names the physics accessors, so the framework gives the
// probe the wrapper's generic body shift; every view but 7 samples at the
// unshifted coordinate fxUV0.
uniform float probeFrameStep;

// The values read back are raw numbers, not a picture: the wrapper main
// must not clamp them into premultiplied colour.
#define FX_RAW_OUTPUT

void main()
{
    vec2 uv = fxUV0 / maxUV;
    int probe = int(Probe + 0.5);
    if (probe == 0) {
        fragColor = field(uv);
    } else if (probe == 1) {
        fragColor = texture(physField, clamp(uv, 0.0, 1.0));
    } else if (probe == 2) {
        fragColor = motionAt(uv);
    } else if (probe == 3) {
        fragColor = texture(revealField, fxUV0);
    } else if (probe == 4) {
        fragColor = vec4(resolution, beatClock, probeFrameStep);
    } else if (probe == 5) {
        fragColor = srcPM(uv);
    } else if (probe == 6) {
        float checker = mod(floor(gl_FragCoord.x) + floor(gl_FragCoord.y), 2.0);
        fragColor = vec4(checker, gl_FragCoord.xy / resolution, 1.0);
    } else if (probe == 7) {
        // The effect's own coordinate (written i_uv) is the shifted one.
        fragColor = vec4((fxUV0 - i_uv) / maxUV, texture(physField, clamp(uv, 0.0, 1.0)).ba);
    } else {
        fragColor = vec4(0.2, 0.4, 0.6, 1.0);
    }
}
