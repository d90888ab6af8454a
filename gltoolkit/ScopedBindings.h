#pragma once
// Scoped GL bindings. Each binds on construction and, at the end of its scope
// (or at EndScope, whichever comes first, and only once), binds again what was
// bound before it. The module runs inside someone else's renderer: restoring
// the previous binding rather than 0 is what lets the host find its state as
// it left it.

#include "gltoolkit/GL.h"

namespace ffglex {

class ScopedBufferBinding {
public:
    ScopedBufferBinding(GLenum target, GLuint buffer);
    virtual ~ScopedBufferBinding();
    ScopedBufferBinding(const ScopedBufferBinding&) = delete;
    ScopedBufferBinding& operator=(const ScopedBufferBinding&) = delete;
    void EndScope();

private:
    GLenum target;
    GLuint previous = 0;
    bool bound = true;
};

class ScopedVBOBinding : public ScopedBufferBinding {
public:
    explicit ScopedVBOBinding(GLuint buffer) : ScopedBufferBinding(GL_ARRAY_BUFFER, buffer) {}
};

class ScopedIBOBinding : public ScopedBufferBinding {
public:
    explicit ScopedIBOBinding(GLuint buffer) : ScopedBufferBinding(GL_ELEMENT_ARRAY_BUFFER, buffer) {}
};

class ScopedUBOBinding : public ScopedBufferBinding {
public:
    explicit ScopedUBOBinding(GLuint buffer) : ScopedBufferBinding(GL_UNIFORM_BUFFER, buffer) {}
};

class ScopedTextureBinding {
public:
    ScopedTextureBinding(GLenum target, GLuint texture);
    virtual ~ScopedTextureBinding();
    ScopedTextureBinding(const ScopedTextureBinding&) = delete;
    ScopedTextureBinding& operator=(const ScopedTextureBinding&) = delete;
    void EndScope();

private:
    GLenum target;
    GLuint previous = 0;
    bool bound = true;
};

class Scoped2DTextureBinding : public ScopedTextureBinding {
public:
    explicit Scoped2DTextureBinding(GLuint texture) : ScopedTextureBinding(GL_TEXTURE_2D, texture) {}
};

// restoreMode 1 keeps the draw and read bindings found at construction and
// binds them again at the end; restoreMode 0 ends with framebuffer 0 bound.
class ScopedFramebufferBinding {
public:
    ScopedFramebufferBinding(GLuint framebuffer, int restoreMode = 1);
    ~ScopedFramebufferBinding();
    ScopedFramebufferBinding(const ScopedFramebufferBinding&) = delete;
    ScopedFramebufferBinding& operator=(const ScopedFramebufferBinding&) = delete;
    void EndScope();

private:
    GLuint previousDraw = 0;
    GLuint previousRead = 0;
    bool bound = true;
};

class ScopedActiveTextureUnit {
public:
    explicit ScopedActiveTextureUnit(GLuint unit);
    ~ScopedActiveTextureUnit();
    ScopedActiveTextureUnit(const ScopedActiveTextureUnit&) = delete;
    ScopedActiveTextureUnit& operator=(const ScopedActiveTextureUnit&) = delete;
    void EndScope();

private:
    GLenum previous = GL_TEXTURE0;
    bool bound = true;
};

class ScopedProgramUse {
public:
    explicit ScopedProgramUse(GLuint program);
    ~ScopedProgramUse();
    ScopedProgramUse(const ScopedProgramUse&) = delete;
    ScopedProgramUse& operator=(const ScopedProgramUse&) = delete;
    void EndScope();

private:
    GLuint previous = 0;
    bool bound = true;
};

// Keeps the viewport found at construction and sets it again at the end.
class ScopedViewport {
public:
    ScopedViewport();
    ~ScopedViewport();
    ScopedViewport(const ScopedViewport&) = delete;
    ScopedViewport& operator=(const ScopedViewport&) = delete;
    void EndScope();

private:
    GLint previous[4] = {0, 0, 0, 0};
    bool bound = true;
};

// Draws into `framebuffer` over its whole `width` x `height`: binds it and
// sets the viewport to it, and at the end binds again the framebuffers and
// sets again the viewport found at construction. Every stage that draws into
// one of its own targets goes through this, so the next stage (or the host)
// finds the output viewport without anyone putting it back by hand.
class ScopedDrawTarget {
public:
    ScopedDrawTarget(GLuint framebuffer, GLsizei width, GLsizei height);
    ScopedDrawTarget(const ScopedDrawTarget&) = delete;
    ScopedDrawTarget& operator=(const ScopedDrawTarget&) = delete;
    void EndScope();

private:
    // Members end in reverse order: the viewport first, then the binding.
    ScopedFramebufferBinding binding;
    ScopedViewport viewport;
};

// Binds 2D textures on several units for one pass. At the end each unit gets
// back its previous texture and the previously active unit is active again.
class ScopedTextureUnits {
public:
    ScopedTextureUnits();
    ~ScopedTextureUnits();
    ScopedTextureUnits(const ScopedTextureUnits&) = delete;
    ScopedTextureUnits& operator=(const ScopedTextureUnits&) = delete;

    void Bind(GLuint unit, GLuint texture);
    void EndScope();

private:
    static constexpr int kMaxUnits = 16;
    GLenum previousActive = GL_TEXTURE0;
    GLuint units[kMaxUnits] = {};
    GLuint previousTextures[kMaxUnits] = {};
    int count = 0;
    bool bound = true;
};

} // namespace ffglex
