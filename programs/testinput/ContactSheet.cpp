/*
 * Lays several premultiplied RGBA8 frames out as tiles on one opaque sheet. makeContactSheet
 * checks the input, sizes the sheet from the tile size and kContactSheetGap, and fills it with the
 * background grey. It then shrinks each frame with shrink, a two-pass box filter whose per-axis
 * weights come from footprints. Each tile is composited over a checkerboard with the premultiplied
 * "over" operator. Rows are stored bottom-up, so tile placement counts rows down from the sheet's
 * top edge.
 */
#include "testinput/ContactSheet.h"

#include <algorithm>
#include <cmath>

namespace testinput {

namespace {

constexpr float kBackground = 0.12f;
constexpr float kCheckerLight = 0.75f;
constexpr float kCheckerDark = 0.55f;
constexpr int kCheckerCell = 8;

// How much of each source pixel lands in each destination pixel along one
// axis, for the area-averaging box filter.
struct Footprint {
    int first = 0;
    std::vector<float> weights;  // sum to 1
};

// Destination pixel d covers the source interval [d*ratio, (d+1)*ratio), and each source pixel is
// weighted by its overlap with it over ratio. For example, with 4 source and 3 destination pixels
// (ratio 1.333), pixel 0 takes 0.75 of source 0 and 0.25 of source 1, and pixel 1 takes 0.5 each
// of sources 1 and 2. When enlarging (ratio < 1), each footprint holds a single weight of 1.
std::vector<Footprint> footprints(int sourceSize, int destinationSize) {
    std::vector<Footprint> result(static_cast<size_t>(destinationSize));
    const double ratio = static_cast<double>(sourceSize) / destinationSize;
    for (int d = 0; d < destinationSize; ++d) {
        const double begin = d * ratio;
        const double end = (d + 1) * ratio;
        Footprint& footprint = result[static_cast<size_t>(d)];
        footprint.first = static_cast<int>(std::floor(begin));
        // ceil(end) - 1 leaves out a source pixel that starts exactly at end, and the min keeps
        // rounding at the far edge inside the source.
        const int last = std::min(sourceSize - 1, static_cast<int>(std::ceil(end)) - 1);
        for (int s = footprint.first; s <= last; ++s) {
            const double overlap = std::min(end, s + 1.0) - std::max(begin, static_cast<double>(s));
            footprint.weights.push_back(static_cast<float>(overlap / ratio));
        }
    }
    return result;
}

// Box-filters a premultiplied frame to the tile size, as floats 0..1;
// averaging premultiplied colour keeps soft edges free of dark fringes.
std::vector<float> shrink(const uint8_t* frame, int width, int height, int tileWidth, int tileHeight) {
    const std::vector<Footprint> columns = footprints(width, tileWidth);
    const std::vector<Footprint> rows = footprints(height, tileHeight);
    // The first pass filters only horizontally, into a tileWidth x height float buffer; the second
    // pass filters its rows vertically.
    std::vector<float> across(static_cast<size_t>(tileWidth) * height * 4, 0.0f);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < tileWidth; ++x) {
            const Footprint& footprint = columns[static_cast<size_t>(x)];
            float* out = &across[(static_cast<size_t>(y) * tileWidth + x) * 4];
            for (size_t i = 0; i < footprint.weights.size(); ++i) {
                const uint8_t* in = frame + (static_cast<size_t>(y) * width + footprint.first + i) * 4;
                for (int c = 0; c < 4; ++c)
                    out[c] += footprint.weights[i] * in[c] / 255.0f;
            }
        }
    }
    std::vector<float> tile(static_cast<size_t>(tileWidth) * tileHeight * 4, 0.0f);
    for (int y = 0; y < tileHeight; ++y) {
        const Footprint& footprint = rows[static_cast<size_t>(y)];
        for (size_t i = 0; i < footprint.weights.size(); ++i) {
            // Each weighted source row is added across the whole tile row in one run.
            const float* in = &across[(footprint.first + i) * tileWidth * 4];
            float* out = &tile[static_cast<size_t>(y) * tileWidth * 4];
            for (int k = 0; k < tileWidth * 4; ++k)
                out[k] += footprint.weights[i] * in[k];
        }
    }
    return tile;
}

uint8_t toByte(float value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

} // namespace

int contactSheetTileSize(int frameSize, float scale) {
    return std::max(1, static_cast<int>(std::lround(frameSize * static_cast<double>(scale))));
}

RgbaImage makeContactSheet(const std::vector<std::vector<uint8_t>>& frames, int frameWidth, int frameHeight,
                           int columns, float scale) {
    const size_t frameBytes = static_cast<size_t>(std::max(frameWidth, 0)) * std::max(frameHeight, 0) * 4;
    const bool sizesMatch = std::all_of(frames.begin(), frames.end(),
                                        [&](const std::vector<uint8_t>& f) { return f.size() == frameBytes; });
    // !(scale > 0) also rejects NaN, which would pass a plain scale <= 0 test.
    if (frames.empty() || frameBytes == 0 || columns <= 0 || !(scale > 0.0f) || !sizesMatch)
        return {};

    const int count = static_cast<int>(frames.size());
    const int sheetColumns = std::min(columns, count);
    // Rounds the row count up, e.g. 7 frames in 3 columns gives 3 rows.
    const int sheetRows = (count + sheetColumns - 1) / sheetColumns;
    const int tileWidth = contactSheetTileSize(frameWidth, scale);
    const int tileHeight = contactSheetTileSize(frameHeight, scale);

    RgbaImage sheet;
    // A gap runs before, between and after the tiles, e.g. 3 columns of 64 pixels give 3*64 + 4*4
    // = 208.
    sheet.width = sheetColumns * tileWidth + (sheetColumns + 1) * kContactSheetGap;
    sheet.height = sheetRows * tileHeight + (sheetRows + 1) * kContactSheetGap;
    sheet.pixels.resize(static_cast<size_t>(sheet.width) * sheet.height * 4);
    for (size_t i = 0; i < sheet.pixels.size(); i += 4) {
        std::fill_n(&sheet.pixels[i], 3, toByte(kBackground));
        sheet.pixels[i + 3] = 255;
    }

    for (int index = 0; index < count; ++index) {
        const std::vector<float> tile = shrink(frames[static_cast<size_t>(index)].data(), frameWidth, frameHeight,
                                               tileWidth, tileHeight);
        const int column = index % sheetColumns;
        const int rowFromTop = index / sheetColumns;
        const int left = kContactSheetGap + column * (tileWidth + kContactSheetGap);
        // Rows are bottom-up, so the first row's tiles start one tile and one gap below the top,
        // which leaves a gap above them.
        const int bottom = sheet.height - (rowFromTop + 1) * (tileHeight + kContactSheetGap);
        for (int y = 0; y < tileHeight; ++y) {
            for (int x = 0; x < tileWidth; ++x) {
                const float* in = &tile[(static_cast<size_t>(y) * tileWidth + x) * 4];
                // Checker squares counted from the tile's top left, like the picture reads.
                const bool light = ((x / kCheckerCell) + ((tileHeight - 1 - y) / kCheckerCell)) % 2 == 0;
                const float checker = light ? kCheckerLight : kCheckerDark;
                uint8_t* out = sheet.at(left + x, bottom + y);
                for (int c = 0; c < 3; ++c)
                    out[c] = toByte(in[c] + checker * (1.0f - in[3]));
                out[3] = 255;
            }
        }
    }
    return sheet;
}

} // namespace testinput
