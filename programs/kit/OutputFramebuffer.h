#pragma once
// What a host binds before process frame (code 17): a framebuffer with one
// RGBA8 colour texture of the output size. Created and released explicitly
// while the context is current; every call restores the bindings it touches.

#include "host/FFGLTypes.h"
#include "programs/kit/Image.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace hostkit {

class OutputFramebuffer {
public:
    // RGBA32F lets tests read a module's fractional and large values back
    // unclamped; hosts themselves bind RGBA8.
    enum class Format { RGBA8, RGBA32F };

    // With `depthStencil` a DEPTH24_STENCIL8 renderbuffer is attached too, as
    // hosts that draw 3D scenes into the same framebuffer have.
    bool create(int width, int height, std::string& error, Format format = Format::RGBA8, bool depthStencil = false);
    void release();

    bool valid() const { return framebufferId != 0; }
    std::uint32_t framebuffer() const { return framebufferId; }
    std::uint32_t texture() const { return textureId; }
    int width() const { return w; }
    int height() const { return h; }
    ffgl::ViewportRecord viewport() const
    {
        return {0, 0, static_cast<ffgl::FFUInt32>(w), static_cast<ffgl::FFUInt32>(h)};
    }

    // Fills the whole output with one colour (components 0..1).
    void clear(float r, float g, float b, float a) const;
    // The output's pixels, bottom row first.
    RGBAImage read() const;
    // The same as floats, four per pixel (0..1 for RGBA8).
    std::vector<float> readFloat() const;
    std::array<float, 4> readFloatPixel(int x, int y) const;

private:
    std::uint32_t framebufferId = 0;
    std::uint32_t textureId = 0;
    std::uint32_t depthStencilId = 0;
    int w = 0;
    int h = 0;
};

} // namespace hostkit
