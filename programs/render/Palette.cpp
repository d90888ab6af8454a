/*
 * Builds a palette from counted pixels and maps RGBA frames onto it. add is called for every frame
 * first, counting pixels in 32 levels per channel. medianCut then splits the non-empty bins into
 * boxes and averages each box into one colour. PaletteMapper answers each pixel with the nearest
 * palette index, remembered per 6-bit cell. When dithering, it adds one Bayer offset to all three
 * channels, so an index depends only on colour and position.
 */
#include "programs/render/Palette.h"

#include <algorithm>
#include <limits>

namespace render {

namespace {

// Five bits per channel gives 32 levels and 32768 bins.
constexpr int kBits = 5;
constexpr int kLevels = 1 << kBits;

// Keeps the top five bits of each channel, red highest: (255, 128, 0) gives 31 << 10 | 16 << 5 | 0
// = 32256.
int binOf(int r, int g, int b) { return (r >> (8 - kBits)) << (2 * kBits) | (g >> (8 - kBits)) << kBits | (b >> (8 - kBits)); }

struct Bin {
    std::array<int, 3> colour; // bin centre, 0..255
    std::uint32_t count;
};

// A range [first, last) of the one bins vector. Boxes never overlap, and sorting a box reorders
// only its own range. The iterators stay valid because bins is not resized once boxes exist.
struct Box {
    std::vector<Bin>::iterator first;
    std::vector<Bin>::iterator last;
    int longestChannel = 0;
    int extent = 0;
    std::uint64_t population = 0;

    // Recomputes population and the widest channel. extent starts at -1 so a single bin still
    // picks channel 0, and on equal spreads the lowest channel wins.
    void measure()
    {
        std::array<int, 3> low{255, 255, 255}, high{0, 0, 0};
        population = 0;
        for (auto it = first; it != last; ++it) {
            for (int c = 0; c < 3; ++c) {
                low[c] = std::min(low[c], it->colour[c]);
                high[c] = std::max(high[c], it->colour[c]);
            }
            population += it->count;
        }
        extent = -1;
        for (int c = 0; c < 3; ++c)
            if (high[c] - low[c] > extent) {
                extent = high[c] - low[c];
                longestChannel = c;
            }
    }

    bool splittable() const { return last - first > 1; }
};

// 8 x 8 Bayer matrix, thresholds 0..63.
constexpr std::uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};
// Dither amplitude in 8-bit levels: about the spacing of a 256-colour palette
// in smooth gradients, small enough to leave flat colours clean.
constexpr int kDitherSpread = 12;

} // namespace

ColourHistogram::ColourHistogram() : counts(static_cast<size_t>(kLevels) * kLevels * kLevels, 0) {}

void ColourHistogram::add(const std::uint8_t* rgba, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i, rgba += 4) {
        std::uint32_t& count = counts[static_cast<size_t>(binOf(rgba[0], rgba[1], rgba[2]))];
        // Saturates at the largest uint32 rather than wrapping to zero.
        if (count < std::numeric_limits<std::uint32_t>::max())
            ++count;
    }
}

std::vector<Colour> ColourHistogram::medianCut(int maxColours) const
{
    std::vector<Bin> bins;
    for (int i = 0; i < static_cast<int>(counts.size()); ++i)
        if (counts[static_cast<size_t>(i)]) {
            // Each level spans 8 values and stands for its centre, so bin 32256 becomes (31 * 8 +
            // 4, 16 * 8 + 4, 4) = (252, 132, 4).
            const int step = 256 / kLevels;
            bins.push_back({{(i >> (2 * kBits)) * step + step / 2, ((i >> kBits) & (kLevels - 1)) * step + step / 2,
                             (i & (kLevels - 1)) * step + step / 2},
                            counts[static_cast<size_t>(i)]});
        }
    std::vector<Colour> palette;
    if (bins.empty() || maxColours <= 0)
        return palette;
    std::vector<Box> boxes{{bins.begin(), bins.end()}};
    boxes.back().measure();
    while (static_cast<int>(boxes.size()) < maxColours) {
        // Split the box whose colours spread widest, weighted by how many
        // pixels it holds, so large smooth areas get their share of colours.
        Box* widest = nullptr;
        double widestScore = 0.0;
        for (Box& box : boxes) {
            const double score = box.extent * static_cast<double>(box.population);
            // Two distinct bins always differ in some channel, so a splittable box scores above
            // zero. The loop ends once every box holds one bin.
            if (box.splittable() && score > widestScore) {
                widestScore = score;
                widest = &box;
            }
        }
        if (!widest)
            break;
        const int channel = widest->longestChannel;
        std::sort(widest->first, widest->last,
                  [channel](const Bin& a, const Bin& b) { return a.colour[static_cast<size_t>(channel)] < b.colour[static_cast<size_t>(channel)]; });
        // Cut at the pixel median, keeping at least one bin on each side.
        std::uint64_t seen = 0;
        // Stopping before the last bin leaves the upper box at least one. Counts 10, 1, 1
        // (population 12) stop after the first bin, since 20 >= 12.
        auto cut = widest->first + 1;
        for (auto it = widest->first; it != widest->last - 1; ++it) {
            seen += it->count;
            cut = it + 1;
            if (seen * 2 >= widest->population)
                break;
        }
        // upper is taken before widest->last moves, and widest is measured before push_back, which
        // may reallocate boxes and leave widest dangling.
        Box upper{cut, widest->last};
        widest->last = cut;
        widest->measure();
        upper.measure();
        boxes.push_back(upper);
    }
    for (const Box& box : boxes) {
        std::array<std::uint64_t, 3> sum{0, 0, 0};
        for (auto it = box.first; it != box.last; ++it)
            for (int c = 0; c < 3; ++c)
                sum[static_cast<size_t>(c)] += static_cast<std::uint64_t>(it->colour[static_cast<size_t>(c)]) * it->count;
        Colour colour{};
        for (int c = 0; c < 3; ++c)
            colour[static_cast<size_t>(c)] = static_cast<std::uint8_t>((sum[static_cast<size_t>(c)] + box.population / 2) / box.population);
        palette.push_back(colour);
    }
    return palette;
}

// One cache entry per 6-bit colour cell, 64 * 64 * 64 = 262144, all unknown at first.
PaletteMapper::PaletteMapper(std::vector<Colour> palette) : colours(std::move(palette)), cache(1u << 18, -1) {}

std::uint8_t PaletteMapper::nearest(int r, int g, int b)
{
    r = std::clamp(r, 0, 255);
    g = std::clamp(g, 0, 255);
    b = std::clamp(b, 0, 255);
    std::int16_t& cached = cache[static_cast<size_t>((r >> 2) << 12 | (g >> 2) << 6 | (b >> 2))];
    if (cached >= 0)
        return static_cast<std::uint8_t>(cached);
    // The centre of the 6-bit cell stands for every colour in it.
    const int cr = (r & ~3) + 2, cg = (g & ~3) + 2, cb = (b & ~3) + 2;
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (size_t i = 0; i < colours.size(); ++i) {
        const int dr = cr - colours[i][0], dg = cg - colours[i][1], db = cb - colours[i][2];
        // Weighted roughly as the eye weighs the channels.
        const int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    cached = static_cast<std::int16_t>(best);
    return static_cast<std::uint8_t>(best);
}

void PaletteMapper::map(const std::uint8_t* rgba, int width, int height, std::uint8_t* indices, int indexStride,
                        bool dither)
{
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* p = rgba + static_cast<size_t>(y) * width * 4;
        std::uint8_t* out = indices + static_cast<size_t>(y) * indexStride;
        for (int x = 0; x < width; ++x, p += 4) {
            // Offsets run from (0 - 32) * 12 / 64 = -6 to (63 - 32) * 12 / 64 = 5, truncating
            // toward zero. They move all three channels together.
            const int offset = dither ? (kBayer[y & 7][x & 7] - 32) * kDitherSpread / 64 : 0;
            out[x] = nearest(p[0] + offset, p[1] + offset, p[2] + offset);
        }
    }
}

} // namespace render
