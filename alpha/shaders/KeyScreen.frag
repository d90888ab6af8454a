// The screen's local colour for a chroma key, from the mipmapped screen
// statistics, at the key size: the matte pass and the main draw read it
// with one tap where it takes several levels to find.
uniform sampler2D statsTex;
uniform float statsTop;

void main() { fragColor = vec4(screenAt(statsTex, statsTop, uv, keyColour), 1.0); }
