/*
 * Each scoped helper records the GL state it is about to change, makes the change, and puts the
 * state back in EndScope. The bound flag makes EndScope act only once, so calling it early and
 * then destroying the helper restores only once. ScopedDrawTarget joins a framebuffer binding with
 * a viewport. ScopedTextureUnits records up to kMaxUnits 2D bindings across units and undoes them
 * in reverse.
 */
#include "gltoolkit/ScopedBindings.h"

namespace ffglex {

namespace {
GLuint currentBinding(GLenum query) { return static_cast<GLuint>(glInteger(query)); }

// Targets without a known query return 0.
GLenum bufferBindingQuery(GLenum target)
{
    switch (target) {
    case GL_ARRAY_BUFFER:
        return GL_ARRAY_BUFFER_BINDING;
    case GL_ELEMENT_ARRAY_BUFFER:
        return GL_ELEMENT_ARRAY_BUFFER_BINDING;
    case GL_UNIFORM_BUFFER:
        return GL_UNIFORM_BUFFER_BINDING;
    default:
        return 0;
    }
}

GLenum textureBindingQuery(GLenum target)
{
    switch (target) {
    case GL_TEXTURE_2D:
        return GL_TEXTURE_BINDING_2D;
    case GL_TEXTURE_RECTANGLE:
        return GL_TEXTURE_BINDING_RECTANGLE;
    case GL_TEXTURE_3D:
        return GL_TEXTURE_BINDING_3D;
    case GL_TEXTURE_CUBE_MAP:
        return GL_TEXTURE_BINDING_CUBE_MAP;
    default:
        return 0;
    }
}
} // namespace

ScopedBufferBinding::ScopedBufferBinding(GLenum bufferTarget, GLuint buffer) : target(bufferTarget)
{
    // For targets not listed above, previous keeps its default and the binding is not queried.
    if (GLenum query = bufferBindingQuery(target))
        previous = currentBinding(query);
    glBindBuffer(target, buffer);
}

ScopedBufferBinding::~ScopedBufferBinding() { EndScope(); }

void ScopedBufferBinding::EndScope()
{
    if (!bound)
        return;
    glBindBuffer(target, previous);
    bound = false;
}

ScopedTextureBinding::ScopedTextureBinding(GLenum textureTarget, GLuint texture) : target(textureTarget)
{
    if (GLenum query = textureBindingQuery(target))
        previous = currentBinding(query);
    glBindTexture(target, texture);
}

ScopedTextureBinding::~ScopedTextureBinding() { EndScope(); }

void ScopedTextureBinding::EndScope()
{
    if (!bound)
        return;
    glBindTexture(target, previous);
    bound = false;
}

ScopedFramebufferBinding::ScopedFramebufferBinding(GLuint framebuffer, int restoreMode)
{
    if (restoreMode == 1) {
        previousDraw = currentBinding(GL_DRAW_FRAMEBUFFER_BINDING);
        previousRead = currentBinding(GL_READ_FRAMEBUFFER_BINDING);
    }
    // GL_FRAMEBUFFER sets the draw and read bindings together; EndScope puts each back on its own.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

ScopedFramebufferBinding::~ScopedFramebufferBinding() { EndScope(); }

void ScopedFramebufferBinding::EndScope()
{
    if (!bound)
        return;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, previousDraw);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, previousRead);
    bound = false;
}

ScopedActiveTextureUnit::ScopedActiveTextureUnit(GLuint unit)
{
    // GL_ACTIVE_TEXTURE answers with the enum GL_TEXTUREi, not an index, so it is passed back to
    // glActiveTexture unchanged.
    previous = currentBinding(GL_ACTIVE_TEXTURE);
    glActiveTexture(GL_TEXTURE0 + unit);
}

ScopedActiveTextureUnit::~ScopedActiveTextureUnit() { EndScope(); }

void ScopedActiveTextureUnit::EndScope()
{
    if (!bound)
        return;
    glActiveTexture(previous);
    bound = false;
}

ScopedProgramUse::ScopedProgramUse(GLuint program)
{
    previous = currentBinding(GL_CURRENT_PROGRAM);
    glUseProgram(program);
}

ScopedProgramUse::~ScopedProgramUse() { EndScope(); }

void ScopedProgramUse::EndScope()
{
    if (!bound)
        return;
    glUseProgram(previous);
    bound = false;
}

ScopedViewport::ScopedViewport() { glGetIntegerv(GL_VIEWPORT, previous); }

ScopedViewport::~ScopedViewport() { EndScope(); }

void ScopedViewport::EndScope()
{
    if (!bound)
        return;
    glViewport(previous[0], previous[1], previous[2], previous[3]);
    bound = false;
}

ScopedDrawTarget::ScopedDrawTarget(GLuint framebuffer, GLsizei width, GLsizei height) : binding(framebuffer)
{
    glViewport(0, 0, width, height);
}

void ScopedDrawTarget::EndScope()
{
    viewport.EndScope();
    binding.EndScope();
}

ScopedTextureUnits::ScopedTextureUnits() { previousActive = currentBinding(GL_ACTIVE_TEXTURE); }

ScopedTextureUnits::~ScopedTextureUnits() { EndScope(); }

void ScopedTextureUnits::Bind(GLuint unit, GLuint texture)
{
    // Binds after EndScope, or beyond kMaxUnits, are ignored, so every binding that was recorded
    // can be restored.
    if (!bound || count == kMaxUnits)
        return;
    // The unit must be active before its binding is read, because GL_TEXTURE_BINDING_2D reports
    // the active unit's binding.
    glActiveTexture(GL_TEXTURE0 + unit);
    units[count] = unit;
    previousTextures[count] = currentBinding(GL_TEXTURE_BINDING_2D);
    ++count;
    glBindTexture(GL_TEXTURE_2D, texture);
}

void ScopedTextureUnits::EndScope()
{
    if (!bound)
        return;
    // Undone in reverse order, so a unit bound twice ends with the texture it had before the first
    // Bind.
    for (int i = count - 1; i >= 0; --i) {
        glActiveTexture(GL_TEXTURE0 + units[i]);
        glBindTexture(GL_TEXTURE_2D, previousTextures[i]);
    }
    // The active unit is restored last, after the loop has switched units one by one.
    glActiveTexture(previousActive);
    bound = false;
}

} // namespace ffglex
