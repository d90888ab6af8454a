/*
 * Writes and reads PNG files through libpng's simplified png_image API, keeping pixels bottom-up
 * in memory by passing a negative row stride. writePng can first unpremultiply a copy, so the
 * caller's buffer is never modified. readPng asks libpng to convert any PNG to RGBA8. When libpng
 * cannot open the file, readPng uses isOtherFormat to report a non-PNG file more clearly than
 * libpng's own message.
 */
#include "testinput/ImageIO.h"

#include <png.h>

#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

namespace testinput {

namespace {

uint8_t unpremultiplied(uint8_t colour, uint8_t alpha) {
    if (alpha == 0)
        return 0;
    // Rounds to nearest, e.g. colour 64 at alpha 128 gives (16320 + 64) / 128 = 128. Colour above
    // alpha would exceed 255, hence the cap.
    const unsigned straight = (colour * 255u + alpha / 2u) / alpha;
    return static_cast<uint8_t>(straight > 255u ? 255u : straight);
}

png_image describeRgba(int width, int height) {
    png_image image;
    // The simplified API expects a zeroed structure with only the version set before use.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    return image;
}

// A negative row stride tells libpng the first row in memory is the bottom
// one, which saves flipping a copy.
png_int_32 bottomUpStride(int width) { return -static_cast<png_int_32>(width) * 4; }

// A readable file without the PNG signature; libpng only says "Read Error".
bool isOtherFormat(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    png_byte signature[8] = {};
    file.read(reinterpret_cast<char*>(signature), sizeof signature);
    // An empty file counts as unreadable rather than another format, and only the bytes actually
    // read are compared.
    return file.gcount() > 0 && png_sig_cmp(signature, 0, static_cast<size_t>(file.gcount())) != 0;
}

} // namespace

bool writePng(const std::string& path, int width, int height, const uint8_t* bottomUpRgba, std::string& error,
              PngAlpha alpha) {
    if (width <= 0 || height <= 0 || bottomUpRgba == nullptr) {
        error = "writePng: nothing to write to " + path + " (empty image)";
        return false;
    }
    const uint8_t* pixels = bottomUpRgba;
    std::vector<uint8_t> straight;
    if (alpha == PngAlpha::Unpremultiply) {
        // The caller's pixels stay untouched; only this copy is unpremultiplied.
        straight.assign(bottomUpRgba, bottomUpRgba + static_cast<size_t>(width) * height * 4);
        for (size_t i = 0; i < straight.size(); i += 4) {
            for (size_t c = 0; c < 3; ++c)
                straight[i + c] = unpremultiplied(straight[i + c], straight[i + 3]);
        }
        pixels = straight.data();
    }
    png_image image = describeRgba(width, height);
    if (!png_image_write_to_file(&image, path.c_str(), 0, pixels, bottomUpStride(width), nullptr)) {
        error = "writePng: cannot write " + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

bool writePng(const std::string& path, const RgbaImage& image, std::string& error, PngAlpha alpha) {
    return writePng(path, image.width, image.height, image.pixels.data(), error, alpha);
}

bool readPng(const std::string& path, RgbaImage& image, std::string& error) {
    // Resetting first means every failure path leaves `image` empty.
    image = RgbaImage{};
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        error = "readPng: cannot read " + path + ": " + (isOtherFormat(path) ? "not a PNG file" : png.message);
        png_image_free(&png);
        return false;
    }
    // Setting the format after the header is read makes libpng convert to RGBA8. PNG_IMAGE_SIZE on
    // the next line depends on it, so the order matters.
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
    const int width = static_cast<int>(png.width);
    if (!png_image_finish_read(&png, nullptr, pixels.data(), bottomUpStride(width), nullptr)) {
        error = "readPng: cannot decode " + path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    image.width = width;
    image.height = static_cast<int>(png.height);
    image.pixels = std::move(pixels);
    return true;
}

} // namespace testinput
