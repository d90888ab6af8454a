/*
 * Makes a framebuffer with one colour texture and records the context that made them. Create
 * restores the host's texture and framebuffer bindings and releases everything on any failure.
 * Release deletes the names only from that same context. Clear draws through a scoped binding, so
 * the host's state is unchanged afterwards.
 */
#include "gltoolkit/RenderTarget.h"

#include "gltoolkit/ScopedBindings.h"

namespace ffglex {

bool RenderTarget::Create(GLuint newWidth, GLuint newHeight, GLenum format)
{
    if (framebuffer != 0)
        return false;
    width = newWidth;
    height = newHeight;
    internalFormat = format;
    // Recorded so that Release deletes names only in the context that made them.
    owner = platform::currentGLContext();
    glGenFramebuffers(1, &framebuffer);
    // Release here drops whatever was made so far and zeroes the sizes.
    if (framebuffer == 0) {
        Release();
        return false;
    }
    glGenTextures(1, &texture);
    if (texture == 0) {
        Release();
        return false;
    }
    GLint previousTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // No pixels are uploaded; the type follows the storage, bytes for RGBA8 and floats for the
    // other formats.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, GL_RGBA, format == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The host may have had a texture bound on this unit: give it back.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));

    GLint drawBinding = 0, readBinding = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBinding);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // An incomplete target is released before the host's bindings are put back, so on failure
    // nothing remains and Exists is false.
    if (!complete)
        Release();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawBinding));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readBinding));
    return complete;
}

void RenderTarget::Release()
{
    // Names belong to their context: from another one the same numbers are
    // someone else's objects, so they are left to their own context's teardown.
    if (owner == platform::currentGLContext()) {
        if (framebuffer != 0)
            glDeleteFramebuffers(1, &framebuffer);
        if (texture != 0)
            glDeleteTextures(1, &texture);
    }
    // The fields are reset even when the names were left to another context, so the object can be
    // created again.
    owner = nullptr;
    framebuffer = 0;
    texture = 0;
    width = 0;
    height = 0;
}

void RenderTarget::ApplyViewport() const
{
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
}

void RenderTarget::Clear() const
{
    // Without a framebuffer, Clear returns before touching any state.
    if (framebuffer == 0)
        return;
    // Binds the target and a viewport of its full size for this scope only.
    ScopedDrawTarget into(framebuffer, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    GLfloat previous[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, previous);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(previous[0], previous[1], previous[2], previous[3]);
}

} // namespace ffglex
