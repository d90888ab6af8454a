/*
 * Pixel helpers for 8-bit RGBA images: parsing a background, converting between straight and
 * premultiplied colour, and compositing over a colour or checkerboard. Others layer one image over
 * another, test opacity, join images side by side and reverse row order. The compositing functions
 * expect premultiplied colour, since they add the background scaled by what each pixel lets
 * through.
 */
#include "programs/render/PixelOps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace render {

namespace {

// Rounded c * a / 255 without a division.
std::uint8_t scaled(unsigned c, unsigned a)
{
    // Adding 128 rounds, and t + (t >> 8) stands in for dividing by 255. For example, c = 255 and
    // a = 255 give t = 65153, and (65153 + 254) >> 8 = 255.
    const unsigned t = c * a + 128u;
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

constexpr int kCheckerSquare = 16;
constexpr std::uint8_t kCheckerDark = 102;
constexpr std::uint8_t kCheckerLight = 153;

} // namespace

bool parseBackground(const std::string& text, Background& background, std::string& error)
{
    background = Background{};
    // checker keeps the Background{} just set; every other choice clears checker first.
    if (text == "checker")
        return true;
    background.checker = false;
    struct Named {
        const char* name;
        std::uint8_t value;
    };
    for (const Named& n : {Named{"black", 0}, Named{"white", 255}, Named{"grey", 128}, Named{"gray", 128}})
        if (text == n.name) {
            background.r = background.g = background.b = n.value;
            return true;
        }
    const std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    unsigned r = 0, g = 0, b = 0;
    int consumed = 0;
    // strspn first makes sure all six are hex digits, which sscanf alone would not, since %x also
    // takes signs and a 0x prefix. "#202030" gives (32, 32, 48).
    if (hex.size() == 6 && std::strspn(hex.c_str(), "0123456789abcdefABCDEF") == 6 &&
        std::sscanf(hex.c_str(), "%2x%2x%2x%n", &r, &g, &b, &consumed) == 3 && consumed == 6) {
        background.r = static_cast<std::uint8_t>(r);
        background.g = static_cast<std::uint8_t>(g);
        background.b = static_cast<std::uint8_t>(b);
        return true;
    }
    error = "--background must be checker, black, white, grey or a colour such as #202030, got \"" + text + "\"";
    return false;
}

void premultiply(hostkit::RGBAImage& image)
{
    for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
        const unsigned a = image.pixels[i + 3];
        for (size_t c = 0; c < 3; ++c)
            image.pixels[i + c] = scaled(image.pixels[i + c], a);
    }
}

void unpremultiply(hostkit::RGBAImage& image)
{
    for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
        const unsigned a = image.pixels[i + 3];
        for (size_t c = 0; c < 3; ++c) {
            // Rounded c * 255 / a, clamped where colour exceeds alpha; a fully transparent pixel
            // becomes black.
            const unsigned straight = a ? (image.pixels[i + c] * 255u + a / 2u) / a : 0u;
            image.pixels[i + c] = static_cast<std::uint8_t>(std::min(straight, 255u));
        }
    }
}

void composite(hostkit::RGBAImage& image, const Background& background)
{
    for (int y = 0; y < image.height; ++y) {
        // Rows are bottom-up; count squares from the top so the pattern
        // starts with a whole square in the top-left corner.
        const int squareRow = (image.height - 1 - y) / kCheckerSquare;
        for (int x = 0; x < image.width; ++x) {
            std::uint8_t* p = image.at(x, y);
            std::uint8_t bg[3] = {background.r, background.g, background.b};
            if (background.checker)
                bg[0] = bg[1] = bg[2] = ((x / kCheckerSquare + squareRow) % 2) ? kCheckerLight : kCheckerDark;
            const unsigned through = 255u - p[3];
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<std::uint8_t>(std::min(255u, p[c] + static_cast<unsigned>(scaled(bg[c], through))));
            p[3] = 255;
        }
    }
}

void layerOver(hostkit::RGBAImage& top, const hostkit::RGBAImage& bottom)
{
    // When the sizes differ, top is left unchanged.
    if (top.width != bottom.width || top.height != bottom.height)
        return;
    for (size_t i = 0; i < top.pixels.size(); i += 4) {
        const unsigned through = 255u - top.pixels[i + 3];
        // Alpha is blended too, giving a + b * (255 - a) / 255.
        for (size_t c = 0; c < 4; ++c)
            top.pixels[i + c] = static_cast<std::uint8_t>(
                std::min(255u, top.pixels[i + c] + static_cast<unsigned>(scaled(bottom.pixels[i + c], through))));
    }
}

bool opaque(const hostkit::RGBAImage& image)
{
    // An empty image counts as opaque.
    for (size_t i = 3; i < image.pixels.size(); i += 4)
        if (image.pixels[i] != 255)
            return false;
    return true;
}

hostkit::RGBAImage sideBySide(const hostkit::RGBAImage& left, const hostkit::RGBAImage& right)
{
    // Rows are paired by index; a row one image lacks keeps what the new image was constructed
    // with.
    hostkit::RGBAImage both(left.width + right.width, std::max(left.height, right.height));
    for (int y = 0; y < both.height; ++y) {
        if (y < left.height)
            std::memcpy(both.at(0, y), left.at(0, y), static_cast<size_t>(left.width) * 4);
        if (y < right.height)
            std::memcpy(both.at(left.width, y), right.at(0, y), static_cast<size_t>(right.width) * 4);
    }
    return both;
}

void flipRows(hostkit::RGBAImage& image)
{
    const size_t rowBytes = static_cast<size_t>(image.width) * 4;
    std::vector<std::uint8_t> row(rowBytes);
    // Swaps rows from both ends inward through a spare row; an odd middle row stays put.
    for (int top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom) {
        std::memcpy(row.data(), image.at(0, top), rowBytes);
        std::memcpy(image.at(0, top), image.at(0, bottom), rowBytes);
        std::memcpy(image.at(0, bottom), row.data(), rowBytes);
    }
}

} // namespace render
