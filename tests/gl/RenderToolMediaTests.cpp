// vesk-render's inputs and outputs, checked with clips the ffmpeg program
// makes and decodes: every input kind reaches the module at its size with
// premultiplied colour and its alpha, and every output kind decodes back to
// the right frame count, size, colour and alpha.

#include "RenderToolSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;
using rendertest::cellColour;
using rendertest::kColumns;
using rendertest::kHeight;
using rendertest::kRows;
using rendertest::kWidth;
using rendertest::shellQuoted;
using rendertest::runCommand;
using rendertest::runRender;
using rendertest::ToolRun;

std::string describe(const std::array<int, 4>& c)
{
    return std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + " " + std::to_string(c[3]);
}

// Straight colour where the alpha keeps enough of it to compare, and alpha.
void expectCell(const std::array<int, 4>& actual, const std::array<int, 4>& expected, int colourSlack, int alphaSlack)
{
    EXPECT_NEAR(actual[3], expected[3], alphaSlack) << "got " << describe(actual) << ", want " << describe(expected);
    if (expected[3] < 128)
        return;
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(actual[static_cast<size_t>(c)], expected[static_cast<size_t>(c)], colourSlack)
            << "channel " << c << ": got " << describe(actual) << ", want " << describe(expected);
}

TEST(VeskRenderMedia, EveryInputKindReachesTheModulePremultiplied)
{
    const fs::path folder = rendertest::freshFolder("inputs");
    rendertest::writeCellSequence(folder / "seq", 3);
    const std::string frames = shellQuoted(folder / "seq" / "f_%02d.png");
    struct Clip {
        const char* name;
        std::string ffmpegOptions; // empty: no clip to make, the name is the input
        bool alpha;
        int colourSlack;
        int alphaSlack;
    };
    // PNG keeps every value; the pass-through module returns what it gets,
    // and the PNG frames written from it are straight again, so only the
    // rounding of premultiplying and back remains (1 level at alpha 128).
    // The lossy codecs get slack for what they change in flat colour.
    const Clip clips[] = {
        {"seq/f_%02d.png", "", true, 1, 0},
        {"seq", "", true, 1, 0},
        {"png.mov", "-c:v png", true, 1, 0},
        {"rle.mov", "-c:v qtrle", true, 1, 0},
        {"prores.mov", "-c:v prores_ks -profile:v 4444 -pix_fmt yuva444p10le", true, 4, 1},
        {"vp9.webm", "-c:v libvpx-vp9 -pix_fmt yuva420p -crf 4 -b:v 0 -deadline realtime -cpu-used 8", true, 8, 6},
        {"h264.mp4", "-c:v libx264 -pix_fmt yuv420p -crf 4", false, 8, 0},
    };
    for (const Clip& clip : clips) {
        SCOPED_TRACE(clip.name);
        if (!clip.ffmpegOptions.empty()) {
            const ToolRun made = runCommand("ffmpeg -v error -y -framerate 12 -i " + frames + " " + clip.ffmpegOptions +
                                            " " + shellQuoted(folder / clip.name));
            ASSERT_EQ(made.exitCode, 0) << made.output;
        }
        const fs::path out = folder / (std::string("out-") + fs::path(clip.name).stem().string());
        const ToolRun run =
            runRender(VESK_PASSTHROUGH_MODULE_PATH, "--quiet --input " + shellQuoted(folder / clip.name) + " --out " + shellQuoted(out));
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto written = rendertest::readPngFrames(out);
        // Length from the clip: 3 frames (sequences at the default rate).
        ASSERT_EQ(written.size(), 3u);
        for (size_t f = 0; f < written.size(); ++f) {
            ASSERT_EQ(written[f].width, kWidth);
            ASSERT_EQ(written[f].height, kHeight);
            for (int row = 0; row < kRows; ++row)
                for (int column = 0; column < kColumns; ++column) {
                    SCOPED_TRACE("frame " + std::to_string(f) + " cell " + std::to_string(column) + "," + std::to_string(row));
                    const uint8_t* p = written[f].at(column * 16 + 8, kHeight - 1 - (row * 12 + 6));
                    std::array<int, 4> expected = cellColour(static_cast<int>(f), column, row);
                    if (!clip.alpha)
                        expected[3] = 255;
                    expectCell({p[0], p[1], p[2], p[3]}, expected, clip.colourSlack, clip.alphaSlack);
                }
        }
    }
    // A still is held for as many frames as asked.
    const ToolRun still = runRender(VESK_PASSTHROUGH_MODULE_PATH, "--quiet --frames 2 --input " +
                                                                      shellQuoted(folder / "seq" / "f_01.png") + " --out " +
                                                                      shellQuoted(folder / "out-still"));
    ASSERT_EQ(still.exitCode, 0) << still.output;
    const auto held = rendertest::readPngFrames(folder / "out-still");
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[1].pixels, held[0].pixels);
    expectCell({held[1].at(8, 29)[0], held[1].at(8, 29)[1], held[1].at(8, 29)[2], held[1].at(8, 29)[3]},
               cellColour(1, 0, 0), 0, 0);
}

TEST(VeskRenderMedia, EveryOutputKindDecodesBack)
{
    const fs::path folder = rendertest::freshFolder("outputs");
    rendertest::writeCellSequence(folder / "seq", 3);
    const std::array<int, 4> background = {0x20, 0x60, 0xa0, 255};
    const ToolRun run = runRender(VESK_PASSTHROUGH_MODULE_PATH,
                                  "--quiet --fps 12 --background \"#2060a0\" --input " + shellQuoted(folder / "seq") +
                                      " --out " + shellQuoted(folder / "goo.mp4") + " --out " + shellQuoted(folder / "goo.webm") +
                                      " --out " + shellQuoted(folder / "goo.mov") + " --out " + shellQuoted(folder / "goo.gif"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_FALSE(rendertest::hasPartialFiles(folder));

    struct Output {
        const char* name;
        std::string inputOptions;
        std::string filter;
        bool alpha;
        int colourSlack;
        int alphaSlack;
    };
    // The YUV files are tagged BT.709; ffmpeg is told so, in case it ignores tags.
    const std::string bt709 = "scale=in_color_matrix=bt709:in_range=tv";
    const Output outputs[] = {
        {"goo.mp4", "", bt709, false, 10, 0},
        // FFmpeg's own VP9 decoder ignores the alpha; libvpx's reads it.
        {"goo.webm", "-c:v libvpx-vp9", bt709, true, 10, 6},
        {"goo.mov", "", bt709, true, 4, 1},
        // 255 colours for the whole clip and a light dither.
        {"goo.gif", "", "", false, 24, 0},
    };
    for (const Output& output : outputs) {
        SCOPED_TRACE(output.name);
        const rendertest::Decoded decoded =
            rendertest::decodeWithFFmpeg(folder / output.name, output.inputOptions, output.filter);
        ASSERT_TRUE(decoded.error.empty()) << decoded.error;
        EXPECT_EQ(decoded.width, kWidth);
        EXPECT_EQ(decoded.height, kHeight);
        ASSERT_EQ(decoded.frames.size(), 3u);
        for (size_t f = 0; f < decoded.frames.size(); ++f)
            for (int row = 0; row < kRows; ++row)
                for (int column = 0; column < kColumns; ++column) {
                    SCOPED_TRACE("frame " + std::to_string(f) + " cell " + std::to_string(column) + "," + std::to_string(row));
                    const std::array<int, 4> straight = cellColour(static_cast<int>(f), column, row);
                    std::array<int, 4> expected = straight;
                    if (!output.alpha) {
                        // Laid over the background colour.
                        for (int c = 0; c < 3; ++c)
                            expected[static_cast<size_t>(c)] =
                                (straight[static_cast<size_t>(c)] * straight[3] +
                                 background[static_cast<size_t>(c)] * (255 - straight[3]) + 127) / 255;
                        expected[3] = 255;
                    }
                    expectCell(decoded.cell(f, column, row), expected, output.colourSlack, output.alphaSlack);
                }
    }
}

TEST(VeskRenderMedia, PreviewPutsTheInputBesideTheOutput)
{
    const fs::path folder = rendertest::freshFolder("preview");
    rendertest::writeCellSequence(folder / "seq", 1);
    const ToolRun run = runRender(VESK_PARAMSHOW_MODULE_PATH,
                                  "--quiet --preview --frames 1 --param Level=1 --input " +
                                      shellQuoted(folder / "seq" / "f_00.png") + " --out " + shellQuoted(folder / "out"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto frames = rendertest::readPngFrames(folder / "out");
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].width, 2 * kWidth);
    ASSERT_EQ(frames[0].height, kHeight);
    // Left: the input as the module got it; right: the module's flat colour.
    const uint8_t* left = frames[0].at(8, kHeight - 7);
    expectCell({left[0], left[1], left[2], left[3]}, cellColour(0, 0, 0), 0, 0);
    const uint8_t* right = frames[0].at(kWidth + 8, kHeight - 7);
    EXPECT_NEAR(right[0], 128, 1);
    EXPECT_EQ(right[3], 255);
    EXPECT_TRUE(fs::exists(folder / "out" / "contact_sheet.png"));
}

} // namespace

namespace {

// Trimming as ffmpeg's -ss and -t: the frames from --start on, for
// --duration or to the input's end; a start past the end is refused.
TEST(VeskRenderMedia, StartAndDurationTrimTheInput)
{
    const fs::path folder = rendertest::freshFolder("trim");
    rendertest::writeCellSequence(folder / "seq", 6); // 3 s at 2 frames a second
    const std::string input = "--quiet --fps 2 --input " + shellQuoted(folder / "seq") + " ";
    struct Case {
        const char* trim;
        std::vector<int> inputFrames;
    };
    const Case cases[] = {
        {"--start 1 --duration 1", {2, 3}},
        {"--start 2", {4, 5}},
        {"--duration 1.5", {0, 1, 2}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trim);
        const fs::path out = folder / ("out" + std::to_string(n++));
        const ToolRun run = runRender(VESK_PASSTHROUGH_MODULE_PATH, input + c.trim + " --out " + shellQuoted(out));
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto frames = rendertest::readPngFrames(out);
        ASSERT_EQ(frames.size(), c.inputFrames.size());
        for (size_t k = 0; k < frames.size(); ++k) {
            // The opaque first column of the middle row, rows bottom-up.
            const uint8_t* p = frames[k].at(kWidth / kColumns / 2, kHeight / 2);
            const std::array<int, 4> want = cellColour(c.inputFrames[k], 0, 1);
            EXPECT_EQ(p[0], want[0]) << "frame " << k;
            EXPECT_EQ(p[1], want[1]) << "frame " << k;
        }
    }
    const ToolRun late = runRender(VESK_PASSTHROUGH_MODULE_PATH, input + "--start 3 --out " + shellQuoted(folder / "late"));
    EXPECT_EQ(late.exitCode, 2) << late.output;
    EXPECT_NE(late.output.find("--start 3 s is past the end of the input (3 s)"), std::string::npos) << late.output;
    const ToolRun both = runRender(VESK_PASSTHROUGH_MODULE_PATH, input + "--frames 2 --duration 1");
    EXPECT_EQ(both.exitCode, 2) << both.output;
}

TEST(VeskRenderMedia, ADamagedPictureIsSkippedAndTheRestOfTheClipRenders)
{
    const fs::path folder = rendertest::freshFolder("damaged");
    rendertest::writeCellSequence(folder / "seq", 6);
    const fs::path clip = folder / "clip.avi";
    const ToolRun made = runCommand("ffmpeg -v error -framerate 2 -i " + shellQuoted(folder / "seq" / "f_%02d.png") +
                                    " -c:v mjpeg -q:v 2 -pix_fmt yuvj444p " + shellQuoted(clip));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // Every picture is a JPEG of its own: the third one's headers are
    // overwritten, so its decoder rejects it as invalid data.
    std::string bytes;
    {
        std::ifstream in(clip, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    size_t third = std::string::npos;
    for (int k = 0, from = 0; k < 3; ++k, from = static_cast<int>(third) + 1)
        third = bytes.find("\xff\xd8\xff", static_cast<size_t>(from));
    ASSERT_NE(third, std::string::npos);
    for (size_t k = third + 2; k < std::min(bytes.size(), third + 300); ++k)
        bytes[k] = '\x11';
    std::ofstream(clip, std::ios::binary | std::ios::trunc) << bytes;

    const fs::path out = folder / "out";
    const ToolRun run = runRender(VESK_PASSTHROUGH_MODULE_PATH,
                                  "--quiet --input " + shellQuoted(clip) + " --out " + shellQuoted(out));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto frames = rendertest::readPngFrames(out);
    ASSERT_EQ(frames.size(), 6u);
    // The pictures after the damaged one are their own (the opaque first
    // column of the middle row; JPEG's loss allowed for).
    for (int k = 3; k < 6; ++k) {
        const uint8_t* p = frames[static_cast<size_t>(k)].at(kWidth / kColumns / 2, kHeight / 2);
        const std::array<int, 4> want = cellColour(k, 0, 1);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p[c], want[static_cast<size_t>(c)], 12) << "frame " << k << ", channel " << c;
    }
}

} // namespace

namespace {

// One side of --size keeps the input's aspect; H.264 gets the other side even.
TEST(VeskRenderMedia, OneSideOfTheSizeKeepsTheAspect)
{
    const fs::path folder = rendertest::freshFolder("aspect");
    rendertest::writeCellSequence(folder / "seq", 1); // 64x36
    struct Case {
        const char* size;
        const char* out;
        const char* expected; // in the summary
    };
    const Case cases[] = {
        {"70x", "png", "(70x39,"},
        {"70x", "a.mp4", "(70x40,"},
        {"x18", "png", "(32x18,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " " + c.out);
        const ToolRun run = runRender(VESK_PASSTHROUGH_MODULE_PATH, std::string("-y --size ") + c.size + " --input " +
                                                                        shellQuoted(folder / "seq") + " --out " +
                                                                        shellQuoted(folder / c.out));
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
    }
    const ToolRun bad = runRender(VESK_PASSTHROUGH_MODULE_PATH, "--size 0x --out " + shellQuoted(folder / "bad"));
    EXPECT_EQ(bad.exitCode, 2) << bad.output;
    EXPECT_NE(bad.output.find("WIDTHx or xHEIGHT"), std::string::npos) << bad.output;
}

} // namespace

namespace {

// Rewrites the display matrix of the first track of a MOV file (its tkhd box)
// to a turn given in 16.16 fixed point: ffmpeg 5's muxer has no option that
// records a rotation.
bool setTrackMatrix(const fs::path& file, int32_t a, int32_t b, int32_t c, int32_t d)
{
    std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(io)), std::istreambuf_iterator<char>());
    const size_t type = bytes.find("tkhd");
    if (type == std::string::npos || type < 4 || bytes[type + 4] != 0)
        return false; // version 0 boxes only
    // After size, type, version/flags, times, track, reserved, duration,
    // reserved, layer, group, volume and reserved: the nine matrix values.
    const int32_t matrix[9] = {a, b, 0, c, d, 0, 0, 0, 0x40000000};
    io.seekp(static_cast<std::streamoff>(type - 4 + 48));
    for (int32_t value : matrix) {
        const auto v = static_cast<uint32_t>(value);
        const char big[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                             static_cast<char>(v)};
        io.write(big, 4);
    }
    return static_cast<bool>(io);
}

// A clip is worked on as players show it: turned upright by the rotation its
// container records (as phones record portrait video) and stretched to square
// pixels by its sample aspect ratio.
TEST(VeskRenderMedia, RotatedAndAnamorphicClipsAreShownUprightAtSquarePixels)
{
    const fs::path folder = rendertest::freshFolder("display");
    rendertest::writeCellSequence(folder / "seq", 1);
    const std::string still = shellQuoted(folder / "seq" / "f_00.png");
    constexpr int32_t one = 0x10000;
    struct Case {
        const char* name;
        const char* ffmpegOptions;
        int32_t matrix[4]; // a, b, c, d; all 0 to leave the file's own
        int width, height;
        // Where the centre of the opaque cell (column 0, `row`) lands, top-down.
        int x[kRows], y[kRows];
    };
    const Case cases[] = {
        {"plain.mov", "", {0, 0, 0, 0}, kWidth, kHeight, {8, 8, 8}, {6, 18, 30}},
        // Shown turned a quarter clockwise: (x, y) goes to (height - 1 - y, x).
        {"turned90.mov", "", {0, one, -one, 0}, kHeight, kWidth, {29, 17, 5}, {8, 8, 8}},
        {"turned180.mov", "", {-one, 0, 0, -one}, kWidth, kHeight, {55, 55, 55}, {29, 17, 5}},
        {"turned270.mov", "", {0, -one, one, 0}, kHeight, kWidth, {6, 18, 30}, {55, 55, 55}},
        // Pixels twice as wide as high.
        {"wide.mov", "-vf setsar=2", {0, 0, 0, 0}, 2 * kWidth, kHeight, {16, 16, 16}, {6, 18, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun made = runCommand("ffmpeg -v error -y -i " + still + " -c:v png " + c.ffmpegOptions + " " +
                                        shellQuoted(folder / c.name));
        ASSERT_EQ(made.exitCode, 0) << made.output;
        if (c.matrix[0] || c.matrix[1]) {
            ASSERT_TRUE(setTrackMatrix(folder / c.name, c.matrix[0], c.matrix[1], c.matrix[2], c.matrix[3]));
        }
        const fs::path out = folder / (std::string("out-") + fs::path(c.name).stem().string());
        const ToolRun run = runRender(VESK_PASSTHROUGH_MODULE_PATH, "--quiet --frames 1 --input " +
                                                                        shellQuoted(folder / c.name) + " --out " +
                                                                        shellQuoted(out));
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto written = rendertest::readPngFrames(out);
        ASSERT_EQ(written.size(), 1u);
        ASSERT_EQ(written[0].width, c.width);
        ASSERT_EQ(written[0].height, c.height);
        for (int row = 0; row < kRows; ++row) {
            const uint8_t* got = written[0].at(c.x[row], c.height - 1 - c.y[row]);
            expectCell({got[0], got[1], got[2], got[3]}, cellColour(0, 0, row), 2, 0);
        }
    }
}

} // namespace
