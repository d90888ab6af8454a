// A stand-in for glew32.dll, which wine does not ship: the GLEW calls, with
// glewInit failing the way the real one does when no context is current after
// noting the experimental flag it saw (the platform test reads that note by
// name, which also shows that a write to the imported glewExperimental reaches
// this DLL's variable). The entry-point variables are generated beside it.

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

GLboolean GLEWAPIENTRY glewIsSupported(const char*) { return GL_FALSE; }

GLboolean GLEWAPIENTRY glewGetExtension(const char*) { return GL_FALSE; }

const GLubyte* GLEWAPIENTRY glewGetString(GLenum)
{
    static const GLubyte version[] = "2.2.0";
    return version;
}
