
// The composed shader's entry point: displaces the effect with the body's
// inertia (for effects that do not handle it themselves), runs the effect's
// own main, then applies the optional studio 3D look and motion reveal.
void main()
{
    vec2 uv0 = i_uv / maxUV;
    fxUV = i_uv;
    fxUV0 = i_uv;

#if FX_GENERIC_INERTIA
    if (Inertia > 0.0) {
        vec2 Dm = vec2(0.0);
        if (fxInertiaPre > 0.5) {
            Dm = texture(inertiaField, clamp(uv0, 0.0, 1.0)).rg;
        } else {
            // Nine taps on a golden-angle spiral, round in aspect space.
            for (int k = 0; k < 9; ++k) {
                float a = 2.39996 * float(k);
                float r = k == 0 ? 0.0 : 0.04 * sqrt(float(k) / 8.0);
                vec2 offset = vec2(cos(a) * r * resolution.y / max(resolution.x, 1.0), sin(a) * r);
                Dm += (k == 0 ? 2.0 : 1.0) * inertiaD(uv0 + offset);
            }
            Dm /= 10.0;
        }
        float dl = length(Dm);
        if (dl > 0.02)
            Dm *= 0.02 / dl;
        // No micro-jitter at rest.
        Dm *= smoothstep(0.0015, 0.005, dl);
        fxUV = i_uv - Dm * Inertia * maxUV;
    }
#endif

    fxMainVesk();

#if FX_MAKE_3D
    if (Studio_3D > 0.001)
        fragColor = make3DPM(fragColor, uv0, 0.9 * Studio_3D, 0.6 * Studio_3D, 0.7 * Studio_3D);
#endif

#if FX_MOTION_REVEAL && !defined(FX_REVEAL_OFF)
    if (Motion_Mode > 0.5 && Motion > 0.001) {
        // revealField has the input texture's layout: addressed with i_uv.
        float mv = smoothstep(0.02, 0.5, texture(revealField, i_uv).r);
        fragColor = mix(srcPM(uv0), fragColor, mix(1.0, mv, Motion));
    }
#endif
    // Whatever the parameters, the host gets a finite premultiplied picture.
    // Test effects that write raw numbers for read-back define FX_RAW_OUTPUT.
#ifndef FX_RAW_OUTPUT
    fragColor = safePM(fragColor);
#endif
}
