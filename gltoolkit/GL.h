#pragma once
// The module's one way to reach OpenGL: every entry point beyond 1.1 comes
// through the loader (GLEW) initialised at the first instantiate.
#include <GL/glew.h>
