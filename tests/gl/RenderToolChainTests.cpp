// vesk-render hosting a chain of modules as a person runs it: each module's
// output is the next one's input, each has its own parameters (named per
// module where two share a name), --list-params and the settings files cover
// every module, --background input lays the result over the clip, and the
// animation follows the clip's time so reruns are byte-identical.

#include "RenderToolSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using rendertest::runCommand;
using rendertest::runRender;
using rendertest::shellQuoted;
using rendertest::ToolRun;

const std::string kShow = shellQuoted(VESK_PARAMSHOW_MODULE_PATH);
const std::string kPass = shellQuoted(VESK_PASSTHROUGH_MODULE_PATH);
const std::string kGoo = shellQuoted(VESK_GOO_MODULE_PATH);

ToolRun render(const std::string& arguments)
{
    return runCommand(shellQuoted(VESK_RENDER_TOOL_PATH) + " " + arguments);
}

std::string fileText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The first pixel of the one frame written to `folder`.
std::array<int, 4> firstPixel(const fs::path& folder)
{
    const auto frames = rendertest::readPngFrames(folder);
    if (frames.empty())
        return {-1, -1, -1, -1};
    const uint8_t* p = frames[0].at(0, 0);
    return {p[0], p[1], p[2], p[3]};
}

// The parameter-painting module paints red = Level / 2 and ignores its input;
// the pass-through module draws its input. So the chain's picture says which
// module ran last and which values reached it.
TEST(VeskRenderChain, EachModulesOutputIsTheNextOnesInput)
{
    const fs::path folder = rendertest::freshFolder("chain-order");
    const std::string common = "--quiet --size 8x8 --frames 1 --param Level=2 ";
    ToolRun run = render(common + "--module " + kShow + " --module " + kPass + " --out " + shellQuoted(folder / "a"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(firstPixel(folder / "a")[0], 255) << "the pass-through module draws what the first one made";

    // The pass-through module first: the painting comes last and covers it.
    run = render(common + "--module " + kPass + " --module " + kShow + " --out " + shellQuoted(folder / "b"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(firstPixel(folder / "b")[0], 255);
}

TEST(VeskRenderChain, AParameterTwoModulesShareIsNamedPerModule)
{
    const fs::path folder = rendertest::freshFolder("chain-names");
    const std::string chain = "--quiet --size 8x8 --frames 1 --module " + kShow + " --module " + kShow + " ";
    struct Case {
        std::string params;
        int red;             // -1: refused
        const char* message; // in the refusal
    };
    const Case cases[] = {
        {"--param 1:Level=0 --param 2:Level=2", 255, ""},
        {"--param 1:Level=2 --param 2:Level=0", 0, ""},
        {"--param 2:Level=1 --param \"Choice=Third\"", -1, "\"Choice\" is a parameter of module 1"},
        {"--param Level=1", -1, "name the module, e.g. --param 1:Level=1"},
        {"--param VeskParamShow:Level=1", -1, "names more than one module of the chain; use its place (1 or 2)"},
        {"--param 3:Level=1", -1, "there is no module 3 in the chain of 2"},
        {"--param 2:Level=9", -1, "module 2 (Vesk ParamShow): value \"9\" for Level is not a number in 0 .. 2"},
        {"--param 2:Nope=1", -1, "module 2 (Vesk ParamShow): the module has no parameter named \"Nope\""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        const fs::path out = folder / std::to_string(n++);
        const ToolRun run = render(chain + c.params + " --out " + shellQuoted(out));
        if (c.red < 0) {
            EXPECT_EQ(run.exitCode, 2) << run.output;
            EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
            EXPECT_FALSE(fs::exists(out));
        } else {
            ASSERT_EQ(run.exitCode, 0) << run.output;
            EXPECT_EQ(firstPixel(out)[0], c.red);
        }
    }

    // A name only one module has needs no module; the module by its file's name.
    const fs::path out = folder / "unique";
    const ToolRun run = render("--quiet --size 8x8 --frames 1 --module " + kPass + " --module " + kShow +
                               " --param Level=2 --param VeskPassThrough:Nope=1 --out " + shellQuoted(out));
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("module 1 (Vesk PassThrough): the module has no parameter named \"Nope\""), std::string::npos)
        << run.output;
    const ToolRun fine = render("--quiet --size 8x8 --frames 1 --module " + kPass + " --module " + kShow +
                                " --param Level=2 --param \"vesk paramshow:Choice=Third\" --out " + shellQuoted(out));
    ASSERT_EQ(fine.exitCode, 0) << fine.output;
    EXPECT_EQ(firstPixel(out)[0], 255);
    EXPECT_EQ(firstPixel(out)[1], 255);
}

TEST(VeskRenderChain, ListsEveryModulesParameters)
{
    const ToolRun run = render("--module " + kPass + " --module " + kShow + " --list-params");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const size_t first = run.output.find("Module 1: Vesk PassThrough (VeskPassThrough, ");
    const size_t second = run.output.find("Module 2: Vesk ParamShow (VeskParamShow, ");
    ASSERT_NE(first, std::string::npos) << run.output;
    ASSERT_NE(second, std::string::npos) << run.output;
    EXPECT_LT(first, second);
    EXPECT_NE(run.output.find("(no parameters)"), std::string::npos) << run.output;
    EXPECT_GT(run.output.find("Level   range   0.5      0 .. 2"), second) << run.output;
}

TEST(VeskRenderChain, SettingsFilesPerModule)
{
    const fs::path folder = rendertest::freshFolder("chain-settings");
    const std::string chain = "--quiet --size 8x8 --frames 1 --module " + kShow + " --module " + kShow + " ";
    // A chain's saved settings hold one object per module and read back the same.
    ToolRun run = render(chain + "--param 1:Level=0.5 --param 2:Level=1.5 --param 2:Choice=0s:First,1s:Third "
                                 "--save-settings " + shellQuoted(folder / "chain.json") + " --out " + shellQuoted(folder / "a"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string saved = fileText(folder / "chain.json");
    EXPECT_NE(saved.find("\"1\": {"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"2\": {"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"Choice\": \"0s:First,1s:Third\""), std::string::npos) << saved;
    run = render(chain + "--settings " + shellQuoted(folder / "chain.json") + " --save-settings " +
                 shellQuoted(folder / "again.json") + " --out " + shellQuoted(folder / "b"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(fileText(folder / "again.json"), saved);
    EXPECT_EQ(firstPixel(folder / "b")[0], 191); // module 2's 1.5 of 2

    // A single module's file as it always was, given to one module of the chain.
    std::ofstream(folder / "one.json") << "{\"Level\": 2, \"Choice\": \"Third\"}";
    run = render(chain + "--settings 2:" + shellQuoted(folder / "one.json") + " --out " + shellQuoted(folder / "c"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(firstPixel(folder / "c")[0], 255);
    EXPECT_EQ(firstPixel(folder / "c")[1], 255);
    // Unaddressed, its names are shared by both modules and refused.
    run = render(chain + "--settings " + shellQuoted(folder / "one.json") + " --out " + shellQuoted(folder / "d"));
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("settings file " + (folder / "one.json").string() + ": \"Level\" is a parameter of"),
              std::string::npos)
        << run.output;
}

// The pass-through module returns the input premultiplied; laid over the
// input itself a half-transparent cell becomes more opaque, a clear one stays
// clear and an opaque one is unchanged.
TEST(VeskRenderChain, BackgroundInputLaysTheResultOverTheClip)
{
    const fs::path folder = rendertest::freshFolder("over-input");
    rendertest::writeCellSequence(folder / "seq", 1);
    const std::string common = "--quiet --module " + kPass + " --input " + shellQuoted(folder / "seq") + " ";
    ToolRun run = render(common + "--background input --out " + shellQuoted(folder / "over"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    run = render(common + "--out " + shellQuoted(folder / "alone"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto over = rendertest::readPngFrames(folder / "over");
    const auto alone = rendertest::readPngFrames(folder / "alone");
    ASSERT_EQ(over.size(), 1u);
    ASSERT_EQ(alone.size(), 1u);
    const int y = rendertest::kHeight / 2;
    const int cell = rendertest::kWidth / rendertest::kColumns;
    const int expected[rendertest::kColumns] = {255, 240, 191, 0}; // a + a (1 - a)
    for (int column = 0; column < rendertest::kColumns; ++column) {
        const int x = column * cell + cell / 2;
        EXPECT_EQ(alone[0].at(x, y)[3], rendertest::cellColour(0, column, 1)[3]) << column;
        EXPECT_NEAR(over[0].at(x, y)[3], expected[column], 1) << column;
    }
}

// Vesk Goo's slime flows with the clip's time, so the same render twice is
// the same file, and a chain that starts with the pass-through module makes
// Vesk Goo's very frames.
TEST(VeskRenderChain, RerunsAreByteIdenticalAndThePassThroughChangesNothing)
{
    const fs::path folder = rendertest::freshFolder("identical");
    const std::string common = "--quiet --size 96x54 --frames 4 --fps 12 --param Flow=3 ";
    for (const char* name : {"a", "b"}) {
        const ToolRun run = render(common + "--module " + kGoo + " --out " + shellQuoted(folder / name));
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    const ToolRun run = render(common + "--module " + kPass + " --module " + kGoo + " --out " + shellQuoted(folder / "c"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (int f = 0; f < 4; ++f) {
        const std::string frame = "frame_000" + std::to_string(f) + ".png";
        SCOPED_TRACE(frame);
        const std::string a = fileText(folder / "a" / frame);
        ASSERT_FALSE(a.empty());
        EXPECT_TRUE(a == fileText(folder / "b" / frame)) << "two runs differ";
        EXPECT_TRUE(a == fileText(folder / "c" / frame)) << "the chain differs from the module alone";
    }
}

TEST(VeskRenderChain, TheOpaqueInputNotePointsAtTheKeyerChain)
{
    const fs::path folder = rendertest::freshFolder("chain-opaque");
    rendertest::writeCellSequence(folder / "seq", 1);
    const ToolRun made = runCommand("ffmpeg -v error -y -i " + shellQuoted(folder / "seq" / "f_00.png") +
                                    " -pix_fmt rgb24 " + shellQuoted(folder / "opaque.png"));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // The pass-through module keeps the input opaque: the note still applies.
    const ToolRun run = render("--quiet --frames 1 --module " + kPass + " --module " + kGoo + " --input " +
                               shellQuoted(folder / "opaque.png") + " --out " + shellQuoted(folder / "out"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("the input has no alpha"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Key the footage first with the keyer chain: --module"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("VeskAlpha.so --module"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("--param Luma_Key=0.12"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Full Frame"), std::string::npos) << "it removes the slime, so it is not suggested";
    const ToolRun help = render("--help");
    EXPECT_NE(help.output.find("Frame\" is no cure"), std::string::npos) << help.output;
}

// Ordinary footage as the README shows it: the keyer first keys a box that
// walks over a static background, then the slime, laid over the clip.
TEST(VeskRenderChain, TheKeyerChainKeysOrdinaryFootage)
{
    const fs::path folder = rendertest::freshFolder("keyer-chain");
    // Half a second of background alone, then a light box moving right.
    const ToolRun made = runCommand(
        "ffmpeg -v error -y -f lavfi -i \"color=c=0x406080:s=160x90:d=2:r=12[bg];color=c=0xE0C0A0:s=30x50:d=2:r=12[box];"
        "[bg][box]overlay=x='20+t*30':y=30:enable='gte(t,0.5)',format=yuv420p\" -c:v libx264 -pix_fmt yuv420p " +
        shellQuoted(folder / "street.mp4"));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string keyer = shellQuoted(VESK_ALPHA_MODULE_PATH);
    const std::string input = " --quiet --input " + shellQuoted(folder / "street.mp4");

    ToolRun run = render("--module " + keyer + " --module " + kPass + input + " --out " + shellQuoted(folder / "keyed"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto keyed = rendertest::readPngFrames(folder / "keyed");
    ASSERT_EQ(keyed.size(), 24u);
    // Rows bottom-up: the box's middle at frame 23 is x 92, 55 rows from the top.
    EXPECT_LT(keyed[23].at(5, 84)[3], 40) << "the background is keyed out";
    EXPECT_GT(keyed[23].at(92, 89 - 55)[3], 200) << "the box is kept";

    // With the keyer first the slime gets a matte: no note about missing alpha.
    run = render("--module " + keyer + " --module " + kGoo + input + " --frames 4 --out " + shellQuoted(folder / "a"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("no alpha"), std::string::npos) << run.output;
    run = render("--module " + kGoo + input + " --frames 4 --out " + shellQuoted(folder / "b"));
    EXPECT_NE(run.output.find("no alpha"), std::string::npos) << run.output;

    // Laid over the clip, the result is as opaque as the clip.
    run = render("--module " + keyer + " --module " + kGoo + input + " --background input --out " +
                 shellQuoted(folder / "over"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto over = rendertest::readPngFrames(folder / "over");
    ASSERT_EQ(over.size(), 24u);
    for (const auto& frame : over)
        for (int y = 0; y < frame.height; y += 7)
            for (int x = 0; x < frame.width; x += 7)
                ASSERT_EQ(frame.at(x, y)[3], 255) << x << "," << y;
}

} // namespace
