#include "gltoolkit/TextureTarget.h"

namespace ffglex {

namespace {

// Raises `error` again with a call that changes no state, so the host finds
// the error it had queued. GL_OUT_OF_MEMORY cannot be made on demand; after
// it the context's state is undefined anyway.
void raiseAgain(GLenum error)
{
    switch (error) {
    case GL_INVALID_ENUM:
        glEnable(GL_NONE);
        break;
    case GL_INVALID_VALUE:
        glViewport(0, 0, -1, -1);
        break;
    case GL_INVALID_OPERATION: {
        // Binding a name that is no vertex array fails and binds nothing.
        GLuint name = 0xFFFFFFF0u;
        while (glIsVertexArray(name))
            ++name;
        glBindVertexArray(name);
        break;
    }
    case GL_INVALID_FRAMEBUFFER_OPERATION: {
        // Reading from a framebuffer with nothing attached.
        GLint previous = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
        GLuint empty = 0;
        glGenFramebuffers(1, &empty);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, empty);
        GLubyte pixel[4] = {};
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
        glDeleteFramebuffers(1, &empty);
        break;
    }
    default:
        break;
    }
}

// GL 4.1 cannot tell a texture's target without binding it (the direct query
// came with 4.5), and binding one of another target is an error: the host's pending errors are taken first,
// the bind is tried on the active unit and undone, our error is taken, and
// the host's are raised again.
bool probeBinding(GLuint name)
{
    constexpr int kMostErrors = 8; // one per kind of error at most; a lost context may repeat
    GLenum pending[kMostErrors] = {};
    int count = 0;
    for (GLenum e = glGetError(); e != GL_NO_ERROR && count < kMostErrors; e = glGetError())
        pending[count++] = e;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, name);
    const bool bound = glGetError() == GL_NO_ERROR;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    for (int k = 0; k < count; ++k)
        raiseAgain(pending[k]);
    return bound;
}

} // namespace

bool IsTexture2D(GLuint name)
{
    return name != 0 && glIsTexture(name) == GL_TRUE && probeBinding(name);
}

} // namespace ffglex
