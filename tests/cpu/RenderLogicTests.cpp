// vesk-render's logic without a module or GL: parameter values and keyframes,
// settings files, pixel operations, the GIF palette, output kinds and sizes,
// and the progress line.

#include "programs/render/Keyframes.h"
#include "programs/render/OutputTarget.h"
#include "programs/render/Palette.h"
#include "programs/render/PixelOps.h"
#include "programs/render/Progress.h"
#include "programs/render/Settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace render;

// Four parameters: two ranges and two options. Thickness keeps ParamInfo's default bounds, which
// the error messages show as 0 .. 1, and Flow has max 3. The option labels include blanks and
// parentheses. Settings files list parameters in this index order.
ParamTable sampleTable()
{
    ParamInfo thickness;
    thickness.index = 0;
    thickness.name = "Thickness";
    thickness.kindWord = "range";
    thickness.defaultValue = 0.5f;
    ParamInfo flow;
    flow.index = 1;
    flow.name = "Flow";
    flow.kindWord = "range";
    flow.max = 3.0f;
    flow.defaultValue = 0.6f;
    ParamInfo palette;
    palette.index = 2;
    palette.name = "Palette";
    palette.kind = ParamKind::Option;
    palette.kindWord = "option";
    palette.max = 2.0f;
    palette.labels = {"Purple", "Black Oil", "Blood"};
    ParamInfo mask;
    mask.index = 3;
    mask.name = "Mask_Source";
    mask.kind = ParamKind::Option;
    mask.kindWord = "option";
    mask.max = 1.0f;
    mask.labels = {"Alpha (VeskAlpha)", "Luma Key"};
    return ParamTable({thickness, flow, palette, mask});
}

// Parses one NAME=VALUE setting and records a test failure carrying the parser's error if it is
// refused. The track is still returned so the calling test can go on.
Track track(const ParamTable& table, const std::string& setting)
{
    Track t;
    std::string error;
    EXPECT_TRUE(parseSetting(table, setting, t, error)) << setting << ": " << error;
    return t;
}

// Range keys interpolate linearly and hold the end values outside the keyed span. Between 1 s at
// 0.2 and 3 s at 0.6, 2 s gives 0.4 and 2.5 s gives 0.5. Before 1 s the value is 0.2, and from 4 s
// on it stays 1. The blank after a comma is accepted.
TEST(RenderKeyframes, RangesSlideBetweenKeysAndHoldOutside)
{
    const ParamTable table = sampleTable();
    const Track t = track(table, "Thickness=1s:0.2, 3s:0.6,4s:1");
    struct Case {
        double seconds;
        float value;
    };
    for (const Case c : {Case{0.0, 0.2f}, Case{1.0, 0.2f}, Case{2.0, 0.4f}, Case{2.5, 0.5f}, Case{3.0, 0.6f},
                         Case{3.5, 0.8f}, Case{4.0, 1.0f}, Case{60.0, 1.0f}})
        EXPECT_NEAR(t.valueAt(c.seconds), c.value, 1e-6) << "at " << c.seconds << " s";
}

// Option keys step instead of sliding, switching exactly at each key time. A key may name the
// option by label or by index: "Blood" gives 2 and "1" gives 1.
TEST(RenderKeyframes, OptionsSwitchAtTheKey)
{
    const ParamTable table = sampleTable();
    const Track t = track(table, "Palette=0s:Purple,2s:Blood,3s:1");
    EXPECT_EQ(t.valueAt(1.999), 0.0f);
    EXPECT_EQ(t.valueAt(2.0), 2.0f);
    EXPECT_EQ(t.valueAt(2.999), 2.0f);
    EXPECT_EQ(t.valueAt(3.0), 1.0f);
    // Labels that are plain values, with blanks and parentheses, and the
    // name a host shows instead of the underscored one.
    EXPECT_EQ(track(table, "Palette=Black Oil").valueAt(5.0), 1.0f);
    EXPECT_EQ(track(table, "Mask Source=Alpha (VeskAlpha)").valueAt(0.0), 0.0f);
}

// Writing a track out with text() and parsing "name=text" again must give the same key times and
// values. This covers single values, keyed ranges and options given by label.
TEST(RenderKeyframes, TextsReadBackIntoTheSameTrack)
{
    const ParamTable table = sampleTable();
    for (const char* setting : {"Thickness=0.35", "Flow=0s:0.2,4.5s:2.75", "Palette=Blood", "Palette=0s:Purple,2s:Blood"}) {
        const Track t = track(table, setting);
        // param->name is the underscored stored name, so the parser must accept that form too.
        const Track again = track(table, t.param->name + "=" + t.text());
        ASSERT_EQ(again.keys.size(), t.keys.size()) << setting;
        for (size_t k = 0; k < t.keys.size(); ++k) {
            EXPECT_EQ(again.keys[k].seconds, t.keys[k].seconds) << setting;
            EXPECT_EQ(again.keys[k].value, t.keys[k].value) << setting;
        }
    }
}

// Each setting must be refused with an error containing the listed phrase. Values are checked
// against the parameter's own bounds, and a blank after = is refused. An option index must name an
// existing option. A key needs a non-negative time, a colon and a value. Times must strictly
// increase, so a repeated time fails too.
TEST(RenderKeyframes, RefusesWhatItCannotSet)
{
    const ParamTable table = sampleTable();
    struct Case {
        const char* setting;
        const char* message;
    };
    const Case cases[] = {
        {"Thickness", "expected NAME=VALUE"},
        {"Nope=1", "no parameter named \"Nope\""},
        {"Thickness=", "not a number in 0 .. 1"},
        {"Thickness=1.5", "not a number in 0 .. 1"},
        {"Thickness=nan", "not a number in 0 .. 1"},
        {"Thickness= 0.5", "not a number in 0 .. 1"},
        {"Flow=0s:0.2,4s:9", "not a number in 0 .. 3"},
        {"Palette=Teal", "is not an option of Palette"},
        {"Palette=0s:Purple,1s:Teal", "is not an option of Palette"},
        {"Palette=1.5", "is not an option of Palette"},
        {"Thickness=0s:0.2,4s", "malformed keyframe \"4s\""},
        {"Thickness=0s:0.2,", "malformed keyframe \"\""},
        {"Thickness=xs:0.2", "malformed keyframe"},
        {"Thickness=-1s:0.2", "malformed keyframe"},
        {"Thickness=2s:0.2,1s:0.4", "key times must increase"},
        {"Thickness=1s:0.2,1s:0.4", "key times must increase"},
    };
    for (const Case& c : cases) {
        Track t;
        std::string error;
        EXPECT_FALSE(parseSetting(table, c.setting, t, error)) << c.setting;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.setting << ": " << error;
    }
}

// settingsJson writes every parameter of the table, not only those with tracks. readSettingsFile
// turns the file back into NAME=VALUE texts in table order, with defaults written like given
// settings and options written by label.
TEST(RenderSettings, SavedFileReadsBackToTheSameSettings)
{
    const ParamTable table = sampleTable();
    const std::vector<Track> tracks = {track(table, "Flow=0s:0.2,4s:0.9"), track(table, "Palette=Blood")};
    // The file is removed at the end, so the last read can check the missing-file error.
    const std::string path = (std::filesystem::temp_directory_path() / "vesk-render-settings-test.json").string();
    {
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before it is read.
        std::ofstream(path) << settingsJson(table, tracks);
    }
    std::vector<std::string> settings;
    std::string error;
    ASSERT_TRUE(readSettingsFile(path, settings, error)) << error;
    // Every parameter, defaults included, in the module's order.
    const std::vector<std::string> expected = {"Thickness=0.5", "Flow=0s:0.2,4s:0.9", "Palette=Blood",
                                               "Mask_Source=Alpha (VeskAlpha)"};
    EXPECT_EQ(settings, expected);

    // Too large for a float: kept as written, so the range check refuses it.
    std::ofstream(path) << "{\"Thickness\": 1e300}";
    settings.clear();
    ASSERT_TRUE(readSettingsFile(path, settings, error)) << error;
    Track huge;
    EXPECT_FALSE(parseSetting(table, settings.at(0), huge, error)) << settings.at(0);

    // A truncated object, a top-level array and an array value are each refused.
    for (const char* text : {"{ \"Thickness\": ", "[1, 2]", "{\"Thickness\": [0.2]}"}) {
        std::ofstream(path) << text;
        settings.clear();
        EXPECT_FALSE(readSettingsFile(path, settings, error)) << text;
    }
    std::filesystem::remove(path);
    // The file is gone by now, so the read fails with the missing-file message.
    EXPECT_FALSE(readSettingsFile(path, settings, error));
    EXPECT_NE(error.find("cannot read settings file"), std::string::npos) << error;
}

// A chain's file: objects of modules beside plain names (the single-module
// form), each setting tagged with the module it was filed under.
TEST(RenderSettings, ChainFileKeepsEachModulesSettings)
{
    // Top-level plain values get an empty module name. An object routes its members to the module
    // named by its key, and the empty object under "2" adds no setting. Member order is kept, so
    // Mode comes before Choke.
    const std::string path = (std::filesystem::temp_directory_path() / "vesk-render-chain-settings-test.json").string();
    std::ofstream(path) << R"({"Thickness": 0.7, "VeskAlpha": {"Mode": "Luma", "Choke": -0.25}, "2": {}})";
    std::vector<ScopedSetting> settings;
    std::string error;
    ASSERT_TRUE(readChainSettingsFile(path, settings, error)) << error;
    ASSERT_EQ(settings.size(), 3u);
    EXPECT_EQ(settings[0].module, "");
    EXPECT_EQ(settings[0].text, "Thickness=0.7");
    EXPECT_EQ(settings[1].module, "VeskAlpha");
    EXPECT_EQ(settings[1].text, "Mode=Luma");
    EXPECT_EQ(settings[2].text, "Choke=-0.25");
    // A single module's reader refuses what it cannot route.
    std::vector<std::string> flat;
    EXPECT_FALSE(readSettingsFile(path, flat, error));

    // A member whose value is an array is refused, and the error names it as module.member.
    std::ofstream(path) << R"({"VeskAlpha": {"Mode": [1]}})";
    settings.clear();
    EXPECT_FALSE(readChainSettingsFile(path, settings, error));
    EXPECT_NE(error.find("\"VeskAlpha.Mode\" must be a number or a text"), std::string::npos) << error;
    std::filesystem::remove(path);

    // A folder is named as such rather than read.
    EXPECT_FALSE(readChainSettingsFile(std::filesystem::temp_directory_path().string(), settings, error));
    EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
}

// A 1x1 image holding one RGBA pixel, for the pixel-operation checks.
hostkit::RGBAImage onePixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    hostkit::RGBAImage image(1, 1);
    image.pixels = {r, g, b, a};
    return image;
}

// premultiply scales each colour by alpha/255 and rounds: 200 x 128 / 255 = 100.4 gives 100, and
// 51 x 128 / 255 = 25.6 gives 26. unpremultiply divides back and rounds, so the round trip is not
// exact: 200 returns as 199 and 51 as 52. An alpha of 0 leaves the pixel all zero.
TEST(RenderPixels, AlphaConversionsAndBackgrounds)
{
    hostkit::RGBAImage image = onePixel(200, 100, 51, 128);
    premultiply(image);
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{100, 50, 26, 128}));
    unpremultiply(image);
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{199, 100, 52, 128}));

    hostkit::RGBAImage clear = onePixel(0, 0, 0, 0);
    unpremultiply(clear);
    EXPECT_EQ(clear.pixels, (std::vector<uint8_t>{0, 0, 0, 0}));

    Background background;
    std::string error;
    ASSERT_TRUE(parseBackground("#2060A0", background, error)) << error;
    hostkit::RGBAImage half = onePixel(100, 50, 25, 128); // premultiplied
    // The result is opaque. Red is 100 + 32 x 127 / 255 = 115.9, rounded to 116.
    composite(half, background);
    // 0x20, 0x60, 0xA0 weighted by 127/255 on top of the colour.
    EXPECT_EQ(half.pixels, (std::vector<uint8_t>{116, 98, 105, 255}));

    // A colour needs # and exactly six hex digits. A name other than checker, a wrong length, a
    // non-hex digit and empty text are all refused.
    for (const char* bad : {"purple", "#12345", "#1234567", "#12345g", ""})
        EXPECT_FALSE(parseBackground(bad, background, error)) << bad;
    ASSERT_TRUE(parseBackground("checker", background, error));
    // Comparing pixels 16 apart along one row, and between two rows, shows the pattern alternating
    // both ways. No transparency is left afterwards.
    hostkit::RGBAImage wide(40, 20); // transparent: only the checkerboard shows
    composite(wide, background);
    EXPECT_NE(wide.at(0, 19)[0], wide.at(16, 19)[0]) << "neighbouring squares differ";
    EXPECT_EQ(wide.at(0, 19)[0], wide.at(16, 3)[0]) << "the pattern alternates by rows of squares";
    EXPECT_TRUE(opaque(wide));
}

// medianCut(255) must stop at four entries when only four distinct colours exist, rather than
// splitting further toward the allowed count. The single pixel of the last colour still gets its
// own entry.
TEST(RenderPalette, KeepsTheClipsFewColoursExactly)
{
    // Four flat colours in very different amounts: each must get its own entry.
    const uint8_t colours[4][3] = {{255, 0, 0}, {0, 128, 255}, {250, 250, 250}, {10, 10, 10}};
    const int counts[4] = {5000, 40, 3, 1};
    std::vector<uint8_t> pixels;
    for (int c = 0; c < 4; ++c)
        for (int n = 0; n < counts[c]; ++n)
            pixels.insert(pixels.end(), {colours[c][0], colours[c][1], colours[c][2], 255});
    ColourHistogram histogram;
    histogram.add(pixels.data(), pixels.size() / 4);
    const std::vector<Colour> palette = histogram.medianCut(255);
    ASSERT_EQ(palette.size(), 4u);
    // nearest returns an index into the palette, whose entry is then compared channel by channel.
    PaletteMapper mapper(palette);
    for (const auto& colour : colours) {
        const Colour& mapped = palette[mapper.nearest(colour[0], colour[1], colour[2])];
        for (int c = 0; c < 3; ++c)
            // 5-bit bins: the palette entry is the centre of the colour's bin.
            EXPECT_NEAR(mapped[c], colour[c], 4);
    }
}

// Red steps by 3 and green by 5, with blue fixed at 128, giving 86 x 52 distinct colours. That is
// more than 64, so the palette fills to exactly 64 entries.
TEST(RenderPalette, SpreadsOverAGradient)
{
    std::vector<uint8_t> pixels;
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; g += 5)
            pixels.insert(pixels.end(), {static_cast<uint8_t>(r), static_cast<uint8_t>(g), 128, 255});
    ColourHistogram histogram;
    histogram.add(pixels.data(), pixels.size() / 4);
    const std::vector<Colour> palette = histogram.medianCut(64);
    EXPECT_EQ(palette.size(), 64u);
    PaletteMapper mapper(palette);
    // Only red and green error are tracked, since blue is the same in every pixel.
    int worst = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const Colour& c = palette[mapper.nearest(pixels[i], pixels[i + 1], pixels[i + 2])];
        worst = std::max({worst, std::abs(c[0] - pixels[i]), std::abs(c[1] - pixels[i + 1])});
    }
    // 64 boxes over a 256 x 256 square are about 32 levels wide.
    EXPECT_LE(worst, 24);
}

// classifyOutput picks the kind from the extension, ignoring case. A path without an extension is
// a PNG folder. mp4, webm, mov and gif each get a default encoder, which a named codec replaces
// only if that container accepts it. Unknown extensions, a png file and any codec on a folder are
// refused.
TEST(RenderOutputs, KindsByExtensionAndSizes)
{
    struct Case {
        const char* path;
        const char* codec;
        bool ok;
        const char* encoder; // empty for a PNG folder
    };
    const Case cases[] = {
        {"out", "", true, ""},
        {"out/", "", true, ""},
        {"out/goo.mp4", "", true, "libx264"},
        {"out/goo.WEBM", "", true, "libvpx-vp9"},
        {"goo.mov", "", true, "prores_ks"},
        {"goo.mov", "png", true, "png"},
        {"goo.gif", "", true, "gif"},
        {"goo.avi", "", false, ""},
        {"goo.png", "", false, ""},
        {"goo.mov", "theora", false, ""},
        {"goo.webm", "h264", false, ""},
        {"out", "h264", false, ""},
    };
    for (const Case& c : cases) {
        OutputTarget target;
        std::string error;
        EXPECT_EQ(classifyOutput(c.path, c.codec, target, error), c.ok) << c.path << " " << c.codec << ": " << error;
        // An empty encoder marks the PNG-folder cases, so only the other cases check the chosen
        // encoder.
        if (c.ok && *c.encoder) {
            EXPECT_STREQ(target.codec->encoder, c.encoder) << c.path;
        }
        if (c.ok && !*c.encoder) {
            EXPECT_EQ(target.kind, OutputKind::PngFolder) << c.path;
        }
    }

    // FILE:CODEC splits at the last colon only after a video file's name.
    struct Split {
        const char* text;
        const char* path;
        const char* codec;
    };
    // Text is split only when the part before the last colon ends in a video extension and the
    // part after is a plain codec word. Drive letters, a colon in a folder name, "frames:png", an
    // empty codec and "h.264" all leave the text whole.
    const Split splits[] = {
        {"goo.mov:png", "goo.mov", "png"},
        {"D:\\clips\\goo.MOV:qtrle", "D:\\clips\\goo.MOV", "qtrle"},
        {"C:\\clips\\goo.mov", "C:\\clips\\goo.mov", ""},
        {"C:goo.mov", "C:goo.mov", ""},
        {"take:2/goo.mp4", "take:2/goo.mp4", ""},
        {"frames:png", "frames:png", ""}, // a folder's name
        {"goo.mp4:", "goo.mp4:", ""},
        {"goo.mp4:h.264", "goo.mp4:h.264", ""},
        {"goo.mp4:prores", "goo.mp4", "prores"}, // then refused, naming the output
    };
    for (const Split& c : splits) {
        std::string path, codec;
        splitOutputCodec(c.text, path, codec);
        EXPECT_EQ(path, c.path) << c.text;
        EXPECT_EQ(codec, c.codec) << c.text;
    }

    // A size is WIDTHxHEIGHT with both parts from 1 to 16384. Zero, too large, overflowing and
    // negative values are refused, as are missing parts, a trailing x and a leading blank.
    int w = 0, h = 0;
    std::string error;
    EXPECT_TRUE(parseSize("1x1", w, h, error));
    EXPECT_TRUE(parseSize("16384x16384", w, h, error));
    EXPECT_EQ(w, 16384);
    for (const char* bad : {"0x720", "1280x0", "16385x720", "99999999999999999999x720", "-4x4", "1280", "1280x",
                            "x720", "12x12x", " 12x12"})
        EXPECT_FALSE(parseSize(bad, w, h, error)) << bad;
}

TEST(RenderProgress, LineShowsFramesRateAndTimeLeft)
{
    EXPECT_EQ(Progress::line(12, 48, 6.0, 8), "[##......] 12/48 frames  2.0 fps  0:18 left");
    EXPECT_EQ(Progress::line(0, 48, 0.0, 4), "[....] 0/48 frames  0.0 fps  --:-- left");
    EXPECT_EQ(Progress::line(5, 0, 2.0), "5 frames  2.5 fps");
}

} // namespace
