/*
 * Builds one framebuffer with two existing, same-sized targets' textures on colour attachments 0
 * and 1, and with both draw buffers set. Create leaves the host's bindings as they were. An
 * incomplete result is released, so Exists reports whether the pair can be drawn into.
 */
#include "gltoolkit/PairFramebuffer.h"

namespace ffglex {

bool PairFramebuffer::Create(const RenderTarget& first, const RenderTarget& second)
{
    // Only a fresh object is built; an existing framebuffer must be released first.
    if (framebuffer != 0 || !first.Exists() || !second.Exists() || first.GetWidth() != second.GetWidth() ||
        first.GetHeight() != second.GetHeight())
        return false;
    glGenFramebuffers(1, &framebuffer);
    if (framebuffer == 0)
        return false;
    width = first.GetWidth();
    height = first.GetHeight();

    GLint drawBinding = 0, readBinding = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBinding);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
    // Bound to both the draw and read points for setup; each is put back separately, since the
    // host may have them differ.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, first.GetTextureId(), 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, second.GetTextureId(), 0);
    // The draw buffers belong to this framebuffer object, so they are set once here.
    const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, buffers);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawBinding));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readBinding));
    // An incomplete framebuffer is deleted, leaving Exists false and the sizes zero.
    if (!complete)
        Release();
    return complete;
}

void PairFramebuffer::Release()
{
    if (framebuffer != 0)
        glDeleteFramebuffers(1, &framebuffer);
    framebuffer = 0;
    width = 0;
    height = 0;
}

void PairFramebuffer::ApplyViewport() const
{
    // One viewport covers both attachments, because Create made sure they share a size.
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
}

} // namespace ffglex
