#pragma once
// Two triangles over the whole viewport with texture coordinates. Attribute 0
// is the position (vec4 in the shader), attribute 1 the texture coordinate.

#include "gltoolkit/GL.h"
#include "platform/Platform.h"

namespace ffglex {

class FullScreenQuad {
public:
    bool Create(bool flipped = false);
    void Draw() const;
    void Release();
    bool IsReady() const { return vertexArray != 0 && vertexBuffer != 0; }

private:
    GLuint vertexArray = 0;
    GLuint vertexBuffer = 0;
    platform::GLContextHandle owner = nullptr; // the context the names belong to
};

} // namespace ffglex
