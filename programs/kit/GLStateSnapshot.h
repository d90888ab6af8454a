#pragma once
// The parts of GL state a host relies on after handing a frame to a plug-in:
// its bindings, and the drawing state a real host may leave set (blending,
// culling, scissor, depth and stencil, write masks, polygon mode, sRGB
// writes, pixel buffers and pixel-store values, sampler objects). Capture one
// snapshot before the call and one after; `differences` names every field
// that changed, in readable text, or is empty when none did.

#include <array>
#include <string>

namespace hostkit {

struct GLStateSnapshot {
    static constexpr int kTextureUnits = 16;

    int drawFramebuffer = 0;
    int readFramebuffer = 0;
    std::array<int, 4> viewport{};
    int program = 0;
    int activeTextureUnit = 0; // 0-based unit index
    std::array<int, kTextureUnits> texture2D{};
    int vertexArray = 0;
    int arrayBuffer = 0;
    bool blend = false;
    std::array<int, 4> blendFunc{};     // src rgb, dst rgb, src alpha, dst alpha
    std::array<int, 2> blendEquation{}; // rgb, alpha
    std::array<float, 4> blendColour{};
    bool depthTest = false;
    int depthFunc = 0;
    bool depthMask = true;
    bool scissorTest = false;
    std::array<int, 4> scissorBox{};
    bool cullFace = false;
    int cullFaceMode = 0;
    int frontFace = 0;
    bool stencilTest = false;
    std::array<int, 3> stencilFunc{}; // func, ref, value mask
    std::array<int, 3> stencilOp{};   // fail, depth fail, depth pass
    int stencilWriteMask = 0;
    bool framebufferSRGB = false;
    bool rasterizerDiscard = false;
    bool primitiveRestart = false;
    bool logicOp = false;
    bool dither = false;
    bool sampleAlphaToCoverage = false;
    bool polygonOffsetFill = false;
    std::array<bool, 4> colourMask{}; // draw buffer 0
    int polygonMode = 0;
    int unpackBuffer = 0;
    int packBuffer = 0;
    int unpackAlignment = 0;
    int unpackRowLength = 0;
    int unpackSkipRows = 0;
    int unpackSkipPixels = 0;
    int unpackImageHeight = 0;
    int packAlignment = 0;
    int packRowLength = 0;
    int drawBuffer = 0;
    std::array<int, kTextureUnits> sampler{};
    std::array<float, 4> clearColor{};

    // Reads the current context's state; the active texture unit is changed
    // while the units are walked and restored before returning.
    static GLStateSnapshot capture();

    // One line per changed field ("viewport: 0 0 64 32 -> 0 0 32 16"); empty
    // when `after` equals this snapshot.
    std::string differences(const GLStateSnapshot& after) const;
    // The same against the state now.
    std::string differencesNow() const { return differences(capture()); }
};

// Drains every pending GL error into a readable list ("0x0502 0x0501"),
// empty when there was none.
std::string takeGLErrors();

} // namespace hostkit
