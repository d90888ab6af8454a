#pragma once
// What both platforms' loaders share: loading every entry point through the
// current context's API, and the version the module needs.

#include "gltoolkit/GL.h"

#include <string>

namespace platform {

// Loads through `load` and checks for OpenGL 4.1; on failure says why.
inline bool loadGL(GLADloadfunc load, std::string& diagnostic)
{
    const int version = gladLoadGL(load);
    if (version == 0) {
        diagnostic = "GL loader: the current context reports no OpenGL version";
        return false;
    }
    if (GLAD_VERSION_MAJOR(version) * 100 + GLAD_VERSION_MINOR(version) < 401) {
        diagnostic = "GL loader: OpenGL " + std::to_string(GLAD_VERSION_MAJOR(version)) + "." +
                     std::to_string(GLAD_VERSION_MINOR(version)) + " is current; 4.1 core is needed";
        return false;
    }
    return true;
}

} // namespace platform
