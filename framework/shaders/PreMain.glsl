
void main() { fragColor = clamp(fxFiniteOr(fxPre(i_uv / maxUV), vec4(0.0)), vec4(-65000.0), vec4(65000.0)); }
