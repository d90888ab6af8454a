#pragma once
// The one way to reach OpenGL: every entry point comes through the glad
// loader, built into each module and program and initialised at first use.
#include <glad/gl.h>
