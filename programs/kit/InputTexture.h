#pragma once
// A host's input texture: a CPU picture uploaded into an RGBA8 texture,
// optionally inside a larger "hardware" texture (as hosts with power-of-two
// or pooled textures hand over), so Width/HardwareWidth can be below 1. The
// picture sits in the lower-left corner; the rest is transparent black.

#include "host/FFGLTypes.h"
#include "programs/kit/Image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hostkit {

class InputTexture {
public:
    // Hardware sizes of 0 mean "the picture's own size".
    bool upload(const RGBAImage& image, std::string& error, int hardwareWidth = 0, int hardwareHeight = 0);

    // Float textures as hosts with high-precision pipelines hand over, with
    // whatever values the caller puts in (HDR, NaN, infinities): `values`
    // holds width * height RGBA floats, bottom row first.
    enum class FloatFormat { RGBA16F, RGBA32F };
    bool uploadFloat(int width, int height, const std::vector<float>& values, FloatFormat format,
                     std::string& error);
    void release();

    bool valid() const { return textureId != 0; }
    std::uint32_t texture() const { return textureId; }
    ffgl::TextureDescriptor descriptor() const { return desc; }

private:
    std::uint32_t textureId = 0;
    ffgl::TextureDescriptor desc{};
};

} // namespace hostkit
