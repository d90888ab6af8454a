// Just enough of glew32.dll for the platform test to load and to call
// initGLLoader without a GL context: glewInit fails the way the real one does
// when no context is current, after noting the experimental flag it saw (the
// test reads that note by name, which also shows that the module's write to
// the imported glewExperimental reached this DLL's variable).

#include <GL/glew.h>

GLboolean glewExperimental = GL_FALSE;

extern "C" {
__declspec(dllexport) GLboolean glewStubExperimentalAtInit = GL_FALSE;
}

GLenum GLEWAPIENTRY glewInit()
{
    glewStubExperimentalAtInit = glewExperimental;
    return GLEW_ERROR_NO_GL_VERSION;
}

const GLubyte* GLEWAPIENTRY glewGetErrorString(GLenum error)
{
    static const GLubyte missingVersion[] = "Missing GL version";
    static const GLubyte unknown[] = "Unknown error";
    return error == GLEW_ERROR_NO_GL_VERSION ? missingVersion : unknown;
}
