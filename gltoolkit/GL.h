#pragma once
// The one way to reach OpenGL: every entry point comes through the glad
// loader, built into each module and program and initialised at first use.
#include <glad/gl.h>

namespace ffglex {
// One integer of GL state, for the queries that answer with a single value.
inline GLint glInteger(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}
} // namespace ffglex
