#pragma once
// What one frame computes up front from the host's record and the
// parameters, read by every stage of that frame. Built at the start of
// FXBase::OnRender and not changed afterwards.

#include "framework/RenderSizes.h"
#include "gltoolkit/FullScreenQuad.h"
#include "gltoolkit/GL.h"
#include "host/FFGLTypes.h"

namespace fx {

struct FrameContext {
    const ffgl::TextureDescriptor* input = nullptr;
    // The used part of the host's input texture, in its uv.
    float maxU = 1.0f, maxV = 1.0f;
    // The host's viewport when the frame began: the output.
    GLint outputViewport[4] = {0, 0, 0, 0};
    int fieldHeight = 0;
    float renderScale = 1.0f;
    Size renderSize;
    // Outputs this large low-pass the body displacement once per frame.
    bool inertiaPreField = false;
    float maskMode = 0.0f;
    float lumaKey = 0.12f;
    // Share of the previous frame each temporal smoothing keeps.
    double followFactor = 1.0;
    // The motion reveal is on this frame.
    bool revealWanted = false;
    // What every pass draws with.
    const ffglex::FullScreenQuad* quad = nullptr;

    int outputWidth() const { return outputViewport[2]; }
    int outputHeight() const { return outputViewport[3]; }
    // 1 / the field's size, in uv.
    float fieldTexelWidth() const { return 1.0f / fieldWidth; }
    float fieldTexelHeight() const { return 1.0f / static_cast<float>(fieldHeight); }
};

} // namespace fx
