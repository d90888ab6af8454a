
// The smallest effect with a pre-pass and a memory function, guarded so the
// same text also composes into a main source.
#ifdef FX_MAKE_3D
#if FX_MAKE_3D
// Effects with the studio look have this parameter uniform.
uniform float Studio_3D;
#endif
#endif
#ifdef FX_PRE
vec4 fxPre(vec2 uv) { return vec4(fbm2(uv * 4.0), snoise(vec3(uv, time)), 0.0, 1.0); }
#endif
#ifdef FX_STATE
vec4 fxState(vec2 uv) { return mix(stateCell(uv), srcPM(uv), 0.1); }
#endif
void main() { fragColor = safePM(srcPM(i_uv / maxUV)); }
