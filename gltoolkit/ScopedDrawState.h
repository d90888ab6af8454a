#pragma once
// The drawing state a frame needs, set once at the frame boundary. A host can
// leave blending, culling, depth or stencil tests, a scissor, colour masks,
// wireframe polygons, sRGB writes, rasterizer discard, a bound pixel buffer,
// odd pixel-store values or sampler objects set when it calls us; every pass
// draws a full-screen quad that relies on none of these. The guard reads the
// host's values, switches off only what differs from what the passes need,
// and puts exactly those values back at the end of its scope, so a host with
// default state pays for the reads alone.

#include "gltoolkit/GL.h"

namespace ffglex {

class ScopedDrawState {
public:
    // Texture units whose sampler objects are unbound for the frame.
    static constexpr int kSamplerUnits = 16;
    // Draw buffers whose colour write masks are opened.
    static constexpr int kMaskedDrawBuffers = 8;

    ScopedDrawState();
    ~ScopedDrawState();
    ScopedDrawState(const ScopedDrawState&) = delete;
    ScopedDrawState& operator=(const ScopedDrawState&) = delete;
    void EndScope();

private:
    static constexpr int kCapabilities = 9;
    static constexpr int kPixelStores = 16;

    bool capabilityWasOn[kCapabilities] = {};
    GLboolean colourMask[kMaskedDrawBuffers][4] = {};
    bool colourMaskChanged[kMaskedDrawBuffers] = {};
    GLint polygonMode = GL_FILL;
    GLint unpackBuffer = 0;
    GLint packBuffer = 0;
    GLint pixelStore[kPixelStores] = {};
    bool pixelStoreChanged[kPixelStores] = {};
    GLint samplers[kSamplerUnits] = {};
    bool ended = false;
};

} // namespace ffglex
