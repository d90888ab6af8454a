#pragma once
// The drawing state a real host may leave set when it hands a frame to a
// plug-in, beyond the bindings GLStateSnapshot records: blending, culling,
// scissor, depth and stencil, write masks, polygon mode, sRGB writes, pixel
// buffers and pixel-store values, and sampler objects on the texture units.
// Capture it before and after a call; `differences` names every field that
// changed, or is empty when none did.

#include <array>
#include <string>

namespace hostkit {

struct HostDrawingState {
    static constexpr int kTextureUnits = 16;

    bool blend = false;
    std::array<int, 4> blendFunc{};     // src rgb, dst rgb, src alpha, dst alpha
    std::array<int, 2> blendEquation{}; // rgb, alpha
    std::array<float, 4> blendColor{};
    bool cullFace = false;
    int cullFaceMode = 0;
    int frontFace = 0;
    bool scissorTest = false;
    std::array<int, 4> scissorBox{};
    bool depthTest = false;
    int depthFunc = 0;
    bool depthMask = true;
    bool stencilTest = false;
    std::array<int, 3> stencilFunc{}; // func, ref, value mask
    std::array<int, 3> stencilOp{};   // fail, depth fail, depth pass
    int stencilWriteMask = 0;
    std::array<bool, 4> colorMask{};
    int polygonMode = 0;
    bool framebufferSRGB = false;
    bool rasterizerDiscard = false;
    bool primitiveRestart = false;
    bool dither = false;
    bool sampleAlphaToCoverage = false;
    bool polygonOffsetFill = false;
    int pixelUnpackBuffer = 0;
    int pixelPackBuffer = 0;
    int unpackAlignment = 0;
    int unpackRowLength = 0;
    int unpackSkipRows = 0;
    int unpackSkipPixels = 0;
    int unpackImageHeight = 0;
    int packAlignment = 0;
    int packRowLength = 0;
    int drawBuffer = 0;
    int activeTextureUnit = 0; // 0-based
    std::array<int, kTextureUnits> sampler{};

    // Reads the current context's state; the active texture unit is changed
    // while the samplers are walked and restored before returning.
    static HostDrawingState capture();

    // One line per changed field; empty when `after` equals this state.
    std::string differences(const HostDrawingState& after) const;
};

} // namespace hostkit
