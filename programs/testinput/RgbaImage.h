#pragma once
// An RGBA8 picture as GL hands it over: rows bottom-up, 4 bytes a pixel.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testinput {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    // First byte of pixel (x, y), y counted up from the bottom row.
    uint8_t* at(int x, int y) { return pixels.data() + (static_cast<size_t>(y) * width + x) * 4; }
    const uint8_t* at(int x, int y) const { return pixels.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

} // namespace testinput
