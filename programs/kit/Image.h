#pragma once
// A CPU-side RGBA8 picture as the host kit moves it in and out of textures.
// Rows are stored bottom row first, the order OpenGL uses for textures and
// read-back, so no flip happens between a picture and its texture.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hostkit {

struct RGBAImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 4 bytes

    RGBAImage() = default;
    RGBAImage(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0) {}

    bool empty() const { return width <= 0 || height <= 0; }
    std::uint8_t* at(int x, int y) { return &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4]; }
    const std::uint8_t* at(int x, int y) const
    {
        return &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    }
};

} // namespace hostkit
