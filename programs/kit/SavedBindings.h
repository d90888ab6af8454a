#pragma once
// The host kit's own temporary GL changes (creating, filling and reading its
// textures and framebuffers) are undone on scope exit, so they never disturb
// the state a test is about to compare. Internal to the host kit. The active
// texture unit, the 2D textures of every unit and the program are kept too: a frame call runs inside this
// scope, and a module that leaves either changed must not pass it on to the
// next test sharing the process.

#include "gltoolkit/GL.h"

namespace hostkit {

class SavedBindings {
public:
    SavedBindings()
    {
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
        for (int unit = 0; unit < kUnits; ++unit) {
            glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures[unit]);
        }
        glActiveTexture(static_cast<GLenum>(activeUnit));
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
        for (int unit = 0; unit < kUnits; ++unit) {
            glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
            // A texture deleted while the scope ran is gone from its unit.
            const auto texture = static_cast<GLuint>(textures[unit]);
            glBindTexture(GL_TEXTURE_2D, glIsTexture(texture) ? texture : 0);
        }
        glActiveTexture(static_cast<GLenum>(activeUnit));
        // A program deleted while the scope ran is gone; none is then used.
        glUseProgram(program != 0 && glIsProgram(static_cast<GLuint>(program)) ? static_cast<GLuint>(program) : 0);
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
    GLint activeUnit = GL_TEXTURE0;
    GLint program = 0;
    GLint drawFramebuffer = 0;
    GLint readFramebuffer = 0;
    // The units the host kit's state snapshot watches.
    static constexpr int kUnits = 16;
    GLint textures[kUnits] = {};
    GLint viewport[4] = {};
    GLfloat clearColor[4] = {};
    GLint packAlignment = 4;
    GLint unpackAlignment = 4;
    GLboolean scissor = GL_FALSE;
};

} // namespace hostkit
