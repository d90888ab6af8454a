#pragma once
// CPU picture operations between the decoder, the module and the encoders.
// Pictures are hostkit::RGBAImage: RGBA8, rows bottom-up as GL holds them.

#include "programs/kit/Image.h"

#include <cstdint>
#include <string>

namespace render {

// What shows through transparency in outputs without alpha.
struct Background {
    bool checker = true; // grey checkerboard, else the colour below
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

// "checker", a colour name (black, white, grey, gray) or #RRGGBB / RRGGBB.
bool parseBackground(const std::string& text, Background& background, std::string& error);

// Straight colour to premultiplied, as hosts hand textures over.
void premultiply(hostkit::RGBAImage& image);
// Premultiplied to straight, as PNG and video files with alpha hold it.
void unpremultiply(hostkit::RGBAImage& image);
// The premultiplied picture laid over the background: opaque.
void composite(hostkit::RGBAImage& image, const Background& background);
// Premultiplied `top` laid over premultiplied `bottom` of the same size, as a
// VJ layers a keyed effect over its source (--background input).
void layerOver(hostkit::RGBAImage& top, const hostkit::RGBAImage& bottom);
// True when every pixel has alpha 255.
bool opaque(const hostkit::RGBAImage& image);
// `left` and `right` next to each other (heights must match).
hostkit::RGBAImage sideBySide(const hostkit::RGBAImage& left, const hostkit::RGBAImage& right);
// Top row first, as encoders and files want it (and back: the flip is its own inverse).
void flipRows(hostkit::RGBAImage& image);

} // namespace render
