#pragma once
// Several frames side by side on one opaque image, to look at a clip at a
// glance. Transparency shows as a grey checkerboard behind each frame.

#include "testinput/RgbaImage.h"

#include <cstdint>
#include <vector>

namespace testinput {

// Pixels between tiles and around the edge.
constexpr int kContactSheetGap = 4;

// The size one frame takes on the sheet: scaled, rounded, at least 1.
int contactSheetTileSize(int frameSize, float scale);

// Tiles `frames` (each frameWidth x frameHeight premultiplied RGBA8, rows
// bottom-up) in reading order, `columns` to a row, first frame at the top left.
// Each is shrunk by `scale` (0.5 halves it) with a box filter that averages
// every source pixel a tile pixel covers, then laid over the checkerboard.
// The result is opaque, rows bottom-up, and empty when there is nothing to
// show or a frame has the wrong size.
RgbaImage makeContactSheet(const std::vector<std::vector<uint8_t>>& frames, int frameWidth, int frameHeight,
                           int columns, float scale);

} // namespace testinput
