#pragma once
// An off-screen framebuffer with one colour texture (RGBA8, RGBA16F or
// RGBA32F), linear filtering and clamped edges.

#include "gltoolkit/GL.h"
#include "host/FFGLTypes.h"
#include "platform/Platform.h"

namespace ffglex {

using ffgl::TextureDescriptor;

class RenderTarget {
public:
    // Refuses while a framebuffer exists; leaves the framebuffer bindings as
    // they were, also when draw and read bindings differ.
    bool Create(GLuint width, GLuint height, GLenum internalFormat);
    void Release();

    GLuint GetFramebufferId() const { return framebuffer; }
    GLuint GetTextureId() const { return texture; }
    GLuint GetWidth() const { return width; }
    GLuint GetHeight() const { return height; }
    GLenum GetInternalFormat() const { return internalFormat; }
    bool Exists() const { return framebuffer != 0; }
    TextureDescriptor GetTextureDescriptor() const { return {width, height, width, height, texture}; }
    void ApplyViewport() const;
    // Clears the target to transparent black; framebuffer bindings, viewport
    // and clear colour are as before afterwards.
    void Clear() const;

private:
    GLuint width = 0;
    GLuint height = 0;
    GLenum internalFormat = 0;
    GLuint framebuffer = 0;
    GLuint texture = 0;
    platform::GLContextHandle owner = nullptr; // the context the names belong to
};

} // namespace ffglex
