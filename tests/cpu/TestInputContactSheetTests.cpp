// Contact sheets of test-input frames: sheet and tile sizes, the order and
// place of tiles, box-filtered shrinking and the checkerboard behind clear
// pixels.

#include "testinput/ContactSheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

using testinput::kContactSheetGap;
using testinput::makeContactSheet;
using testinput::RgbaImage;

namespace {

std::vector<uint8_t> solidFrame(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < frame.size(); i += 4) {
        frame[i] = r;
        frame[i + 1] = g;
        frame[i + 2] = b;
        frame[i + 3] = a;
    }
    return frame;
}

} // namespace

struct SheetCase {
    int frames;
    int frameWidth;
    int frameHeight;
    int columns;
    float scale;
    int expectedWidth;
    int expectedHeight;
};

class ContactSheetSize : public testing::TestWithParam<SheetCase> {};

TEST_P(ContactSheetSize, TilesPlusGaps)
{
    const SheetCase& c = GetParam();
    const std::vector<std::vector<uint8_t>> frames(static_cast<size_t>(c.frames),
                                                   solidFrame(c.frameWidth, c.frameHeight, 0, 0, 0, 0));
    const RgbaImage sheet = makeContactSheet(frames, c.frameWidth, c.frameHeight, c.columns, c.scale);
    EXPECT_EQ(sheet.width, c.expectedWidth);
    EXPECT_EQ(sheet.height, c.expectedHeight);
    EXPECT_EQ(sheet.pixels.size(), static_cast<size_t>(c.expectedWidth) * c.expectedHeight * 4);
}

// Gap 4: a row of n tiles is n * tile + (n + 1) * 4 wide.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContactSheetSize,
    testing::Values(SheetCase{12, 320, 180, 4, 0.5f, 4 * 160 + 5 * 4, 3 * 90 + 4 * 4},
                    SheetCase{5, 64, 36, 3, 1.0f, 3 * 64 + 4 * 4, 2 * 36 + 3 * 4},    // last row part full
                    SheetCase{2, 64, 36, 8, 1.0f, 2 * 64 + 3 * 4, 36 + 2 * 4},        // fewer frames than columns
                    SheetCase{1, 64, 36, 1, 1.0f / 3.0f, 21 + 2 * 4, 12 + 2 * 4},     // rounded tile size
                    SheetCase{1, 3, 3, 1, 0.01f, 1 + 2 * 4, 1 + 2 * 4},               // never below one pixel
                    SheetCase{0, 64, 36, 4, 1.0f, 0, 0},                              // nothing to show
                    SheetCase{3, 64, 36, 0, 1.0f, 0, 0},                              // no columns
                    SheetCase{3, 64, 36, 2, 0.0f, 0, 0}));                            // no scale

TEST(ContactSheet, PlacesFramesInReadingOrder)
{
    const int w = 10;
    const int h = 6;
    const std::vector<std::vector<uint8_t>> frames = {solidFrame(w, h, 255, 0, 0, 255), solidFrame(w, h, 0, 255, 0, 255),
                                                      solidFrame(w, h, 0, 0, 255, 255)};
    const RgbaImage sheet = makeContactSheet(frames, w, h, 2, 1.0f);
    ASSERT_EQ(sheet.height, 2 * h + 3 * kContactSheetGap);
    // Rows are bottom-up, so the first row of tiles is at the top of the buffer.
    const int topTileY = sheet.height - kContactSheetGap - h / 2;
    const int bottomTileY = kContactSheetGap + h / 2;
    const int leftTileX = kContactSheetGap + w / 2;
    const int rightTileX = 2 * kContactSheetGap + w + w / 2;
    EXPECT_EQ(sheet.at(leftTileX, topTileY)[0], 255);
    EXPECT_EQ(sheet.at(rightTileX, topTileY)[1], 255);
    EXPECT_EQ(sheet.at(leftTileX, bottomTileY)[2], 255);
    // The empty slot and the gaps show the background, and the sheet is opaque.
    const uint8_t* emptySlot = sheet.at(rightTileX, bottomTileY);
    const uint8_t* gap = sheet.at(kContactSheetGap + w, topTileY);
    EXPECT_EQ(std::vector<uint8_t>(emptySlot, emptySlot + 4), std::vector<uint8_t>(gap, gap + 4));
    EXPECT_LT(gap[0], 64);
    for (size_t i = 3; i < sheet.pixels.size(); i += 4)
        ASSERT_EQ(sheet.pixels[i], 255);
}

TEST(ContactSheet, BoxFilterAveragesPremultipliedPixels)
{
    // Opaque white and clear columns alternate; halving averages each pair
    // to half-covered white, which over any checker shade c gives
    // 0.5 + 0.5 c. A filter that skipped pixels would give white or checker.
    const int w = 16;
    const int h = 16;
    std::vector<uint8_t> frame(static_cast<size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; x += 2)
            std::fill_n(&frame[(static_cast<size_t>(y) * w + x) * 4], 4, uint8_t{255});
    }
    const RgbaImage sheet = makeContactSheet({frame}, w, h, 1, 0.5f);
    const RgbaImage clear = makeContactSheet({solidFrame(w, h, 0, 0, 0, 0)}, w, h, 1, 0.5f);
    ASSERT_EQ(sheet.width, w / 2 + 2 * kContactSheetGap);
    for (int y = 0; y < h / 2; ++y) {
        for (int x = 0; x < w / 2; ++x) {
            const int checker = clear.at(kContactSheetGap + x, kContactSheetGap + y)[0];
            const int expected = (255 + checker + 1) / 2;
            EXPECT_LE(std::abs(sheet.at(kContactSheetGap + x, kContactSheetGap + y)[0] - expected), 1);
        }
    }
}

TEST(ContactSheet, CheckerboardShowsOnlyThroughTransparency)
{
    const int w = 32;
    const int h = 32;
    const RgbaImage clear = makeContactSheet({solidFrame(w, h, 0, 0, 0, 0)}, w, h, 1, 1.0f);
    const RgbaImage opaque = makeContactSheet({solidFrame(w, h, 40, 80, 120, 255)}, w, h, 1, 1.0f);
    int lightest = 0;
    int darkest = 255;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* behind = clear.at(kContactSheetGap + x, kContactSheetGap + y);
            lightest = std::max<int>(lightest, behind[0]);
            darkest = std::min<int>(darkest, behind[0]);
            const uint8_t* covered = opaque.at(kContactSheetGap + x, kContactSheetGap + y);
            ASSERT_EQ(std::vector<uint8_t>(covered, covered + 4), (std::vector<uint8_t>{40, 80, 120, 255}));
        }
    }
    EXPECT_GT(lightest - darkest, 30) << "no checkerboard behind a clear frame";
}

TEST(ContactSheet, RefusesFramesOfTheWrongSize)
{
    const std::vector<std::vector<uint8_t>> frames = {solidFrame(8, 8, 0, 0, 0, 0), solidFrame(8, 7, 0, 0, 0, 0)};
    EXPECT_TRUE(makeContactSheet(frames, 8, 8, 2, 1.0f).pixels.empty());
}
