#pragma once
// Whether a texture name a host hands over is a 2D texture, found without
// leaving a GL error and without taking one the host left queued. A host can
// pass any texture (a 3D texture, an array, a cube map) as a frame's input;
// binding one of another target to GL_TEXTURE_2D raises
// GL_INVALID_OPERATION in the host's context, so it is looked at first.

#include "gltoolkit/GL.h"

namespace ffglex {

// True for a texture GL knows whose target is GL_TEXTURE_2D.
bool IsTexture2D(GLuint name);

} // namespace ffglex
