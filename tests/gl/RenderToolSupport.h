#pragma once
// Running vesk-render and the ffmpeg program from tests, and the small
// pictures and clips the tests feed it.

#include "testinput/RgbaImage.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rendertest {

struct ToolRun {
    int exitCode = -1;
    std::string output; // standard output and error together
};

// A shell command, its output and exit code.
ToolRun runCommand(const std::string& command);
// vesk-render with `module` and the arguments (already quoted where needed).
ToolRun runRender(const std::string& module, const std::string& arguments);
// The same on a pseudo-terminal, as a person at a terminal runs it.
ToolRun runRenderOnTerminal(const std::string& module, const std::vector<std::string>& arguments);

std::string shellQuoted(const std::filesystem::path& path);

// An empty folder of the test's own under the build folder, removed first.
std::filesystem::path freshFolder(const std::string& name);

// The test picture: 64 x 36 in 4 x 3 flat cells, straight colour. Columns
// have alpha 255, 192, 128 and 0; the rows' colours change with `frame`, far
// enough apart to tell frames apart after lossy coding.
constexpr int kWidth = 64;
constexpr int kHeight = 36;
constexpr int kColumns = 4;
constexpr int kRows = 3;
testinput::RgbaImage cellPicture(int frame);
// The straight RGBA of cell (column, row), row 0 at the top.
std::array<int, 4> cellColour(int frame, int column, int row);
// Writes frames 0 .. count-1 as folder/f_00.png ... (straight alpha).
void writeCellSequence(const std::filesystem::path& folder, int count);

// Frames decoded by the ffmpeg program to RGBA, rows top-down.
struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<std::vector<uint8_t>> frames;
    std::string error;

    std::array<int, 4> pixel(size_t frame, int x, int y) const;
    // The middle pixel of a cell of a picture made of kColumns x kRows cells
    // (`widthScale` 2 for the left half of a preview).
    std::array<int, 4> cell(size_t frame, int column, int row, int offsetX = 0) const;
};
// `inputOptions` go before -i (a decoder choice); `filter` is a -vf chain.
Decoded decodeWithFFmpeg(const std::filesystem::path& file, const std::string& inputOptions = "",
                         const std::string& filter = "");

// PNG frames frame_0000.png ... of an output folder, straight RGBA, rows
// bottom-up, until the first missing number.
std::vector<testinput::RgbaImage> readPngFrames(const std::filesystem::path& folder);

// Whether any name in `folder` (recursively) ends with ".partial".
bool hasPartialFiles(const std::filesystem::path& folder);

} // namespace rendertest
