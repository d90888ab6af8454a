#pragma once
// A framebuffer that draws into the colour textures of two render targets at
// once (colour attachments 0 and 1), for a pass that computes two outputs in
// one draw. It owns only the framebuffer object; the textures stay with their
// targets, which must outlive it and be of one size.

#include "gltoolkit/GL.h"
#include "gltoolkit/RenderTarget.h"

namespace ffglex {

class PairFramebuffer {
public:
    // Refuses while a framebuffer exists, when a target is missing or the
    // sizes differ; leaves the framebuffer bindings as they were.
    bool Create(const RenderTarget& first, const RenderTarget& second);
    void Release();

    GLuint GetFramebufferId() const { return framebuffer; }
    bool Exists() const { return framebuffer != 0; }
    GLuint GetWidth() const { return width; }
    GLuint GetHeight() const { return height; }
    void ApplyViewport() const;

private:
    GLuint framebuffer = 0;
    GLuint width = 0;
    GLuint height = 0;
};

} // namespace ffglex
