#pragma once
// The host kit's own temporary GL changes (creating, filling and reading its
// textures and framebuffers) are undone on scope exit, so they never disturb
// the state a test is about to compare. Internal to the host kit.

#include "gltoolkit/GL.h"

namespace hostkit {

class SavedBindings {
public:
    SavedBindings()
    {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
        glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
        scissor = glIsEnabled(GL_SCISSOR_TEST);
    }
    ~SavedBindings()
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
        glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
        if (scissor)
            glEnable(GL_SCISSOR_TEST);
        else
            glDisable(GL_SCISSOR_TEST);
    }
    SavedBindings(const SavedBindings&) = delete;
    SavedBindings& operator=(const SavedBindings&) = delete;

private:
    GLint drawFramebuffer = 0;
    GLint readFramebuffer = 0;
    GLint texture = 0;
    GLint viewport[4] = {};
    GLfloat clearColor[4] = {};
    GLint packAlignment = 4;
    GLint unpackAlignment = 4;
    GLboolean scissor = GL_FALSE;
};

} // namespace hostkit
