// PNG files of bottom-up RGBA8 pictures: exact round trips, top-down rows in
// the file, straight alpha on request, and clear failures.

#include "testinput/ImageIO.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

using testinput::PngAlpha;
using testinput::readPng;
using testinput::RgbaImage;
using testinput::writePng;

namespace {

// Each test writes to a fixed name under the gtest temporary folder, so a rerun overwrites the
// file left by the last one.
std::string tempPath(const std::string& name) { return testing::TempDir() + "vesk_imageio_" + name; }

// Every byte different, odd sizes, and pixels that break the premultiplied
// rule, so a flip, a stride slip or a conversion all show.
RgbaImage pattern(int width, int height)
{
    // The size_t cast comes before the multiplication, so width * height * 4 is computed in size_t
    // rather than int.
    RgbaImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = static_cast<uint8_t>(i * 37 + i / 4 * 11);
    return image;
}

// The file's first row as libpng reads it top-down, bypassing readPng.
std::vector<uint8_t> topRowInFile(const std::string& path)
{
    // libpng's simplified API needs a zeroed png_image with only its version set before reading
    // begins.
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return {};
    // Asks libpng for 8-bit RGBA whatever the file stores, so the bytes compare directly with the
    // written pattern.
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
    // A row stride of 0 means packed rows in the file's own order, top row first, with no
    // background colour or colour map.
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr))
        return {};
    return {pixels.begin(), pixels.begin() + png.width * 4};
}

} // namespace

TEST(ImageIO, RoundTripKeepsEveryByte)
{
    // 7x5 has an odd width, 1x1 is the smallest picture, and 3x64 is tall and narrow; all three
    // write to the same file in turn.
    for (const auto& [width, height] : {std::pair{7, 5}, std::pair{1, 1}, std::pair{3, 64}}) {
        const RgbaImage original = pattern(width, height);
        const std::string path = tempPath("roundtrip.png");
        std::string error;
        ASSERT_TRUE(writePng(path, original, error)) << error;
        RgbaImage read;
        ASSERT_TRUE(readPng(path, read, error)) << error;
        EXPECT_EQ(read.width, width);
        EXPECT_EQ(read.height, height);
        EXPECT_EQ(read.pixels, original.pixels) << width << "x" << height;
    }
}

TEST(ImageIO, FileHoldsTheTopRowFirst)
{
    const RgbaImage original = pattern(7, 5);
    const std::string path = tempPath("orientation.png");
    std::string error;
    ASSERT_TRUE(writePng(path, original, error)) << error;
    // In the bottom-up picture, row height - 1 is the top one, so the file must start with it.
    const uint8_t* top = original.at(0, original.height - 1);
    EXPECT_EQ(topRowInFile(path), std::vector<uint8_t>(top, top + original.width * 4));
}

TEST(ImageIO, UnpremultiplyStoresStraightAlpha)
{
    // Premultiplied in, straight expected; clear pixels keep black.
    const std::vector<uint8_t> premultiplied = {128, 64, 0, 128, 255, 255, 255, 255, 0, 0, 0, 0, 10, 5, 1, 20};
    // Each colour is c * 255 / a rounded to nearest: 64 * 255 / 128 = 127.5 gives 128, and 1 * 255
    // / 20 = 12.75 gives 13; alpha 0 gives 0, 0, 0.
    const std::vector<uint8_t> straight = {255, 128, 0, 128, 255, 255, 255, 255, 0, 0, 0, 0, 128, 64, 13, 20};
    const std::string path = tempPath("straight.png");
    std::string error;
    ASSERT_TRUE(writePng(path, 4, 1, premultiplied.data(), error, PngAlpha::Unpremultiply)) << error;
    RgbaImage read;
    ASSERT_TRUE(readPng(path, read, error)) << error;
    EXPECT_EQ(read.pixels, straight);
}

TEST(ImageIO, WriteFailuresSayWhereAndWhy)
{
    const RgbaImage image = pattern(4, 4);
    // One path has a folder that does not exist; the other is the temporary folder itself, which
    // cannot be opened as a file.
    for (const std::string& path : {std::string("/nonexistent-folder/out.png"), testing::TempDir()}) {
        std::string error;
        EXPECT_FALSE(writePng(path, image, error)) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    std::string error;
    // A default picture has no size and no pixels; writing it fails, and the error must still not
    // be empty.
    EXPECT_FALSE(writePng(tempPath("empty.png"), RgbaImage{}, error));
    EXPECT_FALSE(error.empty());
}

TEST(ImageIO, ReadFailuresLeaveNoImage)
{
    const std::string notPng = tempPath("not.png");
    std::ofstream(notPng) << "plain text, not a picture";
    for (const std::string& path : {tempPath("missing.png"), notPng}) {
        // The image starts out filled, so the checks below show that a failed read empties it.
        RgbaImage image = pattern(2, 2);
        std::string error;
        EXPECT_FALSE(readPng(path, image, error)) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_TRUE(image.pixels.empty());
        EXPECT_EQ(image.width, 0);
    }
}
