#pragma once
// A colour palette made for a whole clip, for GIF: the colours of every frame
// are counted as the frames come, cut into boxes of similar colours (median
// cut) at the end, and each frame is then mapped onto the palette with a
// light ordered dither, which keeps still areas identical from frame to frame
// (error diffusion would make them crawl and the file larger).

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace render {

using Colour = std::array<std::uint8_t, 3>;

class ColourHistogram {
public:
    ColourHistogram();
    // Counts `pixels` RGBA pixels (alpha ignored).
    void add(const std::uint8_t* rgba, size_t pixels);
    // At most `maxColours` colours, each the average of the pixels its box holds.
    std::vector<Colour> medianCut(int maxColours) const;

private:
    // 5 bits per channel: fine enough for 256 colours, small enough to cut fast.
    std::vector<std::uint32_t> counts;
};

class PaletteMapper {
public:
    explicit PaletteMapper(std::vector<Colour> palette);
    // Indices for `width` x `height` RGBA pixels, top row first; `dither`
    // adds the ordered dither (off gives the plain nearest colour).
    void map(const std::uint8_t* rgba, int width, int height, std::uint8_t* indices, int indexStride,
             bool dither = true);
    std::uint8_t nearest(int r, int g, int b);

private:
    std::vector<Colour> colours;
    // Nearest palette index per 6-bit colour, filled on first use; -1 unknown.
    std::vector<std::int16_t> cache;
};

} // namespace render
