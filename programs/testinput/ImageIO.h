#pragma once
// PNG files for RGBA8 pictures held bottom-up, as GL reads them back. The file
// holds the usual top-down rows; reading flips them back.

#include "testinput/RgbaImage.h"

#include <cstdint>
#include <string>

namespace testinput {

enum class PngAlpha {
    // The bytes as given, so reading the file back returns them exactly.
    AsIs,
    // Divides colour by alpha first: PNG viewers expect straight alpha, and
    // premultiplied soft edges would otherwise look dark over a background.
    Unpremultiply,
};

// Writes `width` x `height` pixels starting at `bottomUpRgba`. On failure
// returns false and says why in `error`, naming the path.
bool writePng(const std::string& path, int width, int height, const uint8_t* bottomUpRgba, std::string& error,
              PngAlpha alpha = PngAlpha::AsIs);
bool writePng(const std::string& path, const RgbaImage& image, std::string& error,
              PngAlpha alpha = PngAlpha::AsIs);

// Reads any PNG as RGBA8, rows bottom-up. On failure returns false, leaves
// `image` empty and says why in `error`.
bool readPng(const std::string& path, RgbaImage& image, std::string& error);

} // namespace testinput
