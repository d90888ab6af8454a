/*
 * Creates and owns a texture-backed framebuffer for a module to draw into, optionally with a
 * depth-stencil renderbuffer, and reads its pixels back. create releases the old objects, checks
 * the size, then builds the texture, framebuffer and attachments, and tests completeness. On any
 * failure no GL object is kept. clear and the read methods do nothing on an invalid object, and
 * bind the framebuffer only inside the scope of a SavedBindings object.
 */
#include "programs/kit/OutputFramebuffer.h"

#include "programs/kit/SavedBindings.h"

#include "gltoolkit/GL.h"

namespace hostkit {

bool OutputFramebuffer::create(int width, int height, std::string& error, Format format, bool depthStencil)
{
    // Releasing first means a failed create leaves the object invalid, with width and height 0.
    release();
    const GLint maxSize = ffglex::glInteger(GL_MAX_TEXTURE_SIZE);
    // Uses the same limit as textures, since the colour attachment is a texture.
    if (width <= 0 || height <= 0 || width > maxSize || height > maxSize) {
        error = "OutputFramebuffer: unusable size " + std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    SavedBindings saved;
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // A null data pointer only allocates storage. The contents stay undefined until clear or the
    // module draws.
    if (format == Format::RGBA32F)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    if (depthStencil) {
        GLuint renderbuffer = 0;
        // The renderbuffer binding is saved and restored by hand around the allocation.
        GLint previousRenderbuffer = 0;
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &previousRenderbuffer);
        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        // Restoring before attaching is fine, because attaching uses the renderbuffer's id, not
        // the current binding.
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previousRenderbuffer));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffer);
        depthStencilId = renderbuffer;
    }
    // Completeness is checked while the new framebuffer is still bound.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // Ids and size are stored before the status test, so release() below can delete everything
    // that was created.
    textureId = texture;
    framebufferId = framebuffer;
    w = width;
    h = height;
    // An incomplete framebuffer is deleted at once, so valid() is never true for one that cannot
    // be drawn into.
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        error = "OutputFramebuffer: framebuffer incomplete";
        release();
        return false;
    }
    return true;
}

void OutputFramebuffer::release()
{
    // Each id is deleted only when nonzero, and every field is then zeroed, so repeat calls do
    // nothing more.
    if (framebufferId) {
        const GLuint framebuffer = framebufferId;
        glDeleteFramebuffers(1, &framebuffer);
    }
    if (textureId) {
        const GLuint texture = textureId;
        glDeleteTextures(1, &texture);
    }
    if (depthStencilId) {
        const GLuint renderbuffer = depthStencilId;
        glDeleteRenderbuffers(1, &renderbuffer);
    }
    depthStencilId = 0;
    framebufferId = 0;
    textureId = 0;
    w = 0;
    h = 0;
}

void OutputFramebuffer::clear(float r, float g, float b, float a) const
{
    if (!valid())
        return;
    SavedBindings saved;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebufferId);
    // The scissor test would limit glClear to its box, so it is turned off to cover the whole
    // output.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, w, h);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

RGBAImage OutputFramebuffer::read() const
{
    if (!valid())
        return RGBAImage();
    RGBAImage image(w, h);
    SavedBindings saved;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebufferId);
    // Pack alignment 1 writes rows tightly into the w*4-byte rows of RGBAImage. Reading from 0,0
    // gives the bottom row first.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    return image;
}

std::vector<float> OutputFramebuffer::readFloat() const
{
    // When invalid, w and h are 0, so the result is an empty vector. For an RGBA8 output, GL
    // converts the bytes to 0..1.
    std::vector<float> values(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0.0f);
    if (!valid())
        return values;
    SavedBindings saved;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebufferId);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, values.data());
    return values;
}

std::array<float, 4> OutputFramebuffer::readFloatPixel(int x, int y) const
{
    std::array<float, 4> pixel{};
    if (!valid())
        return pixel;
    SavedBindings saved;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebufferId);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // x and y count from the bottom-left, like the whole-image reads.
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, pixel.data());
    return pixel;
}

} // namespace hostkit
