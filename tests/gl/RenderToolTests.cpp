// vesk-render as a person runs it: a tiny render of the default clip, its
// parameter controls over time, the parameter table it reads from the
// module, the progress bar, and the clear errors (exit code 2) that leave no
// output behind looking complete.

#include "RenderToolSupport.h"

#include "testinput/ImageIO.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using rendertest::shellQuoted;
using rendertest::runRender;
using rendertest::ToolRun;

TEST(VeskRenderTool, WritesFramesAndAContactSheet)
{
    // The output goes to a fixed folder under the system temporary directory. It is cleared before
    // and after, so a leftover from another run cannot pass the existence checks.
    const std::filesystem::path out = std::filesystem::temp_directory_path() / "vesk-render-test";
    std::filesystem::remove_all(out);
    // Goo's Palette and Flow get valid values, and the output path is quoted by hand, as
    // shellQuoted would quote it.
    const ToolRun run = runRender(VESK_GOO_MODULE_PATH, "--size 96x54 --frames 3 --fps 12 --param Palette=Green "
                                                        "--param Flow=1.5 --out \"" + out.string() + "\"");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The three frames are numbered from frame_0000.png, and the contact sheet lies beside them in
    // the same folder.
    for (const char* name : {"frame_0000.png", "frame_0001.png", "frame_0002.png", "contact_sheet.png"})
        EXPECT_TRUE(std::filesystem::exists(out / name)) << name;
    testinput::RgbaImage frame;
    std::string error;
    // The last frame is read back to show that --size 96x54 reaches the written PNG.
    ASSERT_TRUE(testinput::readPng((out / "frame_0002.png").string(), frame, error)) << error;
    EXPECT_EQ(frame.width, 96);
    EXPECT_EQ(frame.height, 54);
    std::filesystem::remove_all(out);
}

TEST(VeskRenderTool, RefusesParametersItCannotSet)
{
    struct Case {
        const char* setting;
        const char* message;
    };
    // Each setting is tried alone: an unknown name, a Flow value outside 0 to 3, a Flow value that
    // is not a number, a label that is not among Palette's options, a Palette option given as a
    // number, and a setting with no equals sign.
    const Case cases[] = {
        {"Nope=1", "no parameter named \"Nope\""},
        {"Flow=5", "not a number in 0 .. 3"},
        {"Flow=abc", "not a number in 0 .. 3"},
        {"Palette=Teal", "is not an option of Palette"},
        {"Palette=7", "is not an option of Palette"},
        {"Flow", "expected NAME=VALUE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const ToolRun run = runRender(VESK_GOO_MODULE_PATH, std::string("--frames 1 --size 32x32 --param ") + c.setting);
        // Every refusal exits 2, and its message is matched as a substring of the combined output.
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

TEST(VeskRenderTool, ListsTheParametersOfTheModuleItLoads)
{
    const ToolRun run = runRender(VESK_PARAMSHOW_MODULE_PATH, "--list-params");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The columns are padded with spaces, so any change to their widths or to their order of name,
    // kind, default and range breaks these matches.
    EXPECT_NE(run.output.find("Level   range   0.5      0 .. 2"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Choice  option  First    First, Second, Third"), std::string::npos) << run.output;
    // Palette is a parameter of the goo module, so its absence here shows that the table comes
    // from the loaded module.
    EXPECT_EQ(run.output.find("Palette"), std::string::npos) << "read from the module, not built in";
}

// The parameter-painting module shows what reached it each frame: red the
// level (0..2), green the option (0, 1, 2), blue the bar phase.
void expectFramesOverTime(const fs::path& folder)
{
    const auto frames = rendertest::readPngFrames(folder);
    // Nine frames at 4 a second span 0 to 2 s, so both ends of the level's keys are rendered.
    ASSERT_EQ(frames.size(), 9u);
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const uint8_t* p = frames[static_cast<size_t>(k)].at(0, 0);
        // 4 frames a second: the level slides from 0 at 0 s to 2 at 2 s,
        // the option jumps from First to Third at the 1 s key (frame 4), and
        // at 120 beats a minute a 4/4 bar lasts 2 s.
        EXPECT_NEAR(p[0], k / 8.0 * 255.0, 1.0);
        // Green is the option index over 2, times 255: First gives 0 and Third gives 255. Nothing
        // lies between, since an option does not slide.
        EXPECT_EQ(p[1], k < 4 ? 0 : 255);
        // The 2 s bar is 8 frames long, so the phase wraps: frame 8 starts a new bar and shows 0
        // again, like frame 0.
        EXPECT_NEAR(p[2], (k % 8) / 8.0 * 255.0, 1.0);
        EXPECT_EQ(p[3], 255);
    }
}

TEST(VeskRenderTool, KeyframesAndTheBeatFollowTheClipsTime)
{
    const fs::path folder = rendertest::freshFolder("keyframes");
    const fs::path settings = folder / "saved" / "look.json";
    // The settings go into a saved folder that freshFolder did not make, so the tool must create
    // it for the later runs to read the file.
    ToolRun run = runRender(VESK_PARAMSHOW_MODULE_PATH,
                            "--size 8x8 --fps 4 --frames 9 --bpm 120 --quiet --param Level=0s:0,2s:2 "
                            "--param \"Choice=0s:First,1s:Third\" --save-settings " + shellQuoted(settings) + " --out " +
                                shellQuoted(folder / "direct"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    expectFramesOverTime(folder / "direct");

    // The saved file renders the same clip, and a --param given with it wins.
    run = runRender(VESK_PARAMSHOW_MODULE_PATH, "--size 8x8 --fps 4 --frames 9 --quiet --settings " + shellQuoted(settings) +
                                                    " --out " + shellQuoted(folder / "from-file"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    expectFramesOverTime(folder / "from-file");
    // A constant Level=2 replaces the saved keys: from the file, frame 0 would be red 0, but here
    // it must be 255.
    run = runRender(VESK_PARAMSHOW_MODULE_PATH, "--size 8x8 --fps 4 --frames 1 --quiet --settings " + shellQuoted(settings) +
                                                    " --param Level=2 --out " + shellQuoted(folder / "override"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto frames = rendertest::readPngFrames(folder / "override");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].at(0, 0)[0], 255);
}

TEST(VeskRenderTool, ProgressBarOnlyOnATerminalAndNotWhenQuiet)
{
    const fs::path folder = rendertest::freshFolder("progress");
    // The words go to execv one by one, with no shell between, so the path needs no quoting.
    const std::vector<std::string> arguments = {"--size", "16x16", "--frames", "3", "--out", (folder / "a").string()};
    const ToolRun terminal = rendertest::runRenderOnTerminal(VESK_PASSTHROUGH_MODULE_PATH, arguments);
    ASSERT_EQ(terminal.exitCode, 0) << terminal.output;
    // On a terminal, the bar must reach its last count, 3/3 frames, and show its " left" text.
    EXPECT_NE(terminal.output.find("3/3 frames"), std::string::npos) << terminal.output;
    EXPECT_NE(terminal.output.find(" left"), std::string::npos) << terminal.output;

    std::vector<std::string> quiet = arguments;
    quiet.push_back("--quiet");
    quiet.push_back("-y"); // the same folder again
    const ToolRun quietRun = rendertest::runRenderOnTerminal(VESK_PASSTHROUGH_MODULE_PATH, quiet);
    ASSERT_EQ(quietRun.exitCode, 0) << quietRun.output;
    // --quiet leaves out the summary too, so "frames" appears nowhere, while the piped run below
    // still prints "wrote 3 frames".
    EXPECT_EQ(quietRun.output.find("frames"), std::string::npos) << quietRun.output;

    // Through runRender the output is a pipe, not a terminal: no bar is drawn and no carriage
    // returns redraw it, yet the summary line stays.
    const ToolRun piped = runRender(VESK_PASSTHROUGH_MODULE_PATH, "--size 16x16 --frames 3 --out " + shellQuoted(folder / "b"));
    ASSERT_EQ(piped.exitCode, 0) << piped.output;
    EXPECT_EQ(piped.output.find("3/3 frames"), std::string::npos) << piped.output;
    EXPECT_EQ(piped.output.find('\r'), std::string::npos) << piped.output;
    EXPECT_NE(piped.output.find("wrote 3 frames"), std::string::npos) << "the summary still shows";
}

TEST(VeskRenderTool, BadInputExitsWithTwoAndLeavesNoOutput)
{
    const fs::path folder = rendertest::freshFolder("errors");
    rendertest::writeCellSequence(folder / "seq", 1);
    // These inputs exist but cannot be used: text named as a video, a file that starts like a PNG
    // but stops after its signature, and a plain file standing where the output needs a folder.
    std::ofstream(folder / "not-a-video.mov") << "this is text, not a QuickTime file";
    std::ofstream(folder / "broken.png") << "\x89PNG\r\n\x1a\n but nothing after the signature";
    std::ofstream(folder / "a-file") << "stands where a folder should be";
    struct Case {
        std::string arguments;
        const char* message;
    };
    // Quoted because the folder path may hold spaces; the %02d pattern names the f_00.png that
    // writeCellSequence wrote.
    const std::string sequence = shellQuoted(folder / "seq" / "f_%02d.png");
    // The cases cover a missing input, a pattern that matches nothing, unreadable files, an
    // unknown container or codec, sizes just outside 1 to 16384, bad parameters and keyframes,
    // output folders under a file, and a settings file that is not JSON.
    const Case cases[] = {
        {"--input " + shellQuoted(folder / "missing.mov"), "cannot find the input"},
        {"--input " + shellQuoted(folder / "none_%03d.png"), "no file matches"},
        {"--input " + shellQuoted(folder / "not-a-video.mov"), "unknown container"},
        {"--input " + shellQuoted(folder / "broken.png"), "cannot read"},
        {"--input " + sequence + " --out " + shellQuoted(folder / "out" / "goo.avi"), "unknown container \".avi\""},
        {"--input " + sequence + " --codec theora", "unknown codec \"theora\""},
        {"--input " + sequence + " --size 0x36", "outside 1x1 .. 16384x16384"},
        {"--input " + sequence + " --size 16385x36", "outside 1x1 .. 16384x16384"},
        {"--input " + sequence + " --param Level=3", "not a number in 0 .. 2"},
        {"--input " + sequence + " --param Choice=Fourth", "is not an option of Choice"},
        {"--input " + sequence + " --param Shade=1", "no parameter named \"Shade\""},
        {"--input " + sequence + " --param Level=0s:0.5,1s", "malformed keyframe"},
        {"--input " + sequence + " --out " + shellQuoted(folder / "a-file" / "frames"), "cannot create the output folder"},
        {"--input " + sequence + " --out " + shellQuoted(folder / "a-file" / "goo.webm"), "cannot create the output folder"},
        {"--input " + sequence + " --settings " + shellQuoted(folder / "broken.png"), "is not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Every run also asks first for a video and a frame folder, which an
        // unwritable output given after them finds already started: neither
        // may be left behind.
        const ToolRun run = runRender(VESK_PARAMSHOW_MODULE_PATH, "--out " + shellQuoted(folder / "out" / "goo.mp4") +
                                                                      " --out " + shellQuoted(folder / "out" / "frames") +
                                                                      " " + c.arguments);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        // No "could not remove" in the output means the refusal came before anything was written,
        // rather than a cleanup that then failed.
        EXPECT_EQ(run.output.find("could not remove"), std::string::npos) << "nothing was there to remove";
        EXPECT_FALSE(fs::exists(folder / "out" / "goo.mp4"));
        EXPECT_FALSE(fs::exists(folder / "out" / "frames" / "frame_0000.png"));
        // The whole test folder is searched, so a .partial anywhere under out counts.
        EXPECT_FALSE(rendertest::hasPartialFiles(folder));
    }
}

TEST(VeskRenderTool, AFailureMidClipRemovesThePartialVideo)
{
    const fs::path folder = rendertest::freshFolder("mid-clip");
    rendertest::writeCellSequence(folder / "seq", 4);
    // Frame 2 is unreadable: frames 0 and 1 are encoded before it is found.
    std::ofstream(folder / "seq" / "f_02.png", std::ios::trunc) << "no longer a picture";
    // The input is the seq folder itself, read as its numbered frames, and the three outputs are
    // started together.
    const ToolRun run = runRender(VESK_PASSTHROUGH_MODULE_PATH,
                                  "--quiet --input " + shellQuoted(folder / "seq") + " --out " + shellQuoted(folder / "goo.mp4") +
                                      " --out " + shellQuoted(folder / "goo.gif") + " --out " + shellQuoted(folder / "frames"));
    EXPECT_EQ(run.exitCode, 2) << run.output;
    // The error names the frame that failed, so the user can find it.
    EXPECT_NE(run.output.find("f_02.png"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(folder / "goo.mp4"));
    EXPECT_FALSE(fs::exists(folder / "goo.gif"));
    EXPECT_FALSE(fs::exists(folder / "frames" / "contact_sheet.png")) << "the sheet marks a finished folder";
    // Neither the video outputs nor the folder output may leave a .partial file or folder behind.
    EXPECT_FALSE(rendertest::hasPartialFiles(folder));
}

TEST(VeskRenderTool, CtrlCStopsAndRemovesThePartialVideo)
{
    const fs::path folder = rendertest::freshFolder("interrupt");
    const fs::path video = folder / "goo.webm";
    // The tool is started with fork and execl, so the test has its pid to signal and can wait on
    // it while it runs.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Nothing reads the tool's output here, so it goes to /dev/null rather than to a pipe that
        // could fill.
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        // A million frames keep the render running until the signal comes.
        execl(VESK_RENDER_TOOL_PATH, VESK_RENDER_TOOL_PATH, "--module", VESK_PASSTHROUGH_MODULE_PATH, "--size", "16x16",
              "--frames", "1000000", "--out", video.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Once the partial file exists the render is under way.
    for (int i = 0; i < 600 && !fs::exists(folder / "goo.webm.partial"); ++i)
        usleep(50 * 1000);
    // The wait lasts up to 600 polls of 50 ms, 30 s in all.
    EXPECT_TRUE(fs::exists(folder / "goo.webm.partial"));
    // A further 300 ms lets the encoding get past its first frames before the interrupt.
    usleep(300 * 1000);
    kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WIFEXITED shows the tool caught SIGINT and exited on its own. 130 is 128 plus SIGINT's
    // number 2, as shells report an interrupt.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal instead of stopping";
    EXPECT_EQ(WEXITSTATUS(status), 130);
    // Neither the finished name nor any .partial file may remain.
    EXPECT_FALSE(fs::exists(video));
    EXPECT_FALSE(rendertest::hasPartialFiles(folder));
}

TEST(VeskRenderTool, SaysWhenAnOpaqueInputMeetsTheAlphaMatte)
{
    const fs::path folder = rendertest::freshFolder("opaque");
    rendertest::writeCellSequence(folder / "seq", 2);
    // H.264 with yuv420p has no alpha, so this clip is the opaque input the note is about.
    const ToolRun made = rendertest::runCommand("ffmpeg -v error -y -framerate 12 -i " + shellQuoted(folder / "seq" / "f_%02d.png") +
                                                " -c:v libx264 -pix_fmt yuv420p " + shellQuoted(folder / "opaque.mp4"));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // -y lets the three runs share the out folder.
    const std::string common = "--quiet -y --frames 1 --input " + shellQuoted(folder / "opaque.mp4") + " --out " + shellQuoted(folder / "out");
    ToolRun run = runRender(VESK_GOO_MODULE_PATH, common);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("the input has no alpha"), std::string::npos) << run.output;
    // The note names the exact --param setting that switches the mask source.
    EXPECT_NE(run.output.find("Mask_Source=\"Luma Key\""), std::string::npos) << run.output;
    // Following the advice silences the note.
    run = runRender(VESK_GOO_MODULE_PATH, common + " --param \"Mask_Source=Luma Key\"");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("no alpha"), std::string::npos) << run.output;
    // An input with alpha gets no note.
    run = runRender(VESK_GOO_MODULE_PATH, "--quiet -y --frames 1 --input " + shellQuoted(folder / "seq") + " --out " + shellQuoted(folder / "out"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("no alpha"), std::string::npos) << run.output;
}

} // namespace

namespace {

// The names in a folder output, sorted.
std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    // directory_iterator lists one level, hidden names such as .vesk-render.partial included.
    // Sorting makes the comparison independent of listing order.
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// A folder used again holds exactly the new run's frames, not new ones
// followed by older ones.
TEST(VeskRenderTool, AFolderUsedTwiceHoldsOnlyTheLastRunsFrames)
{
    const fs::path folder = rendertest::freshFolder("folder-twice");
    const fs::path out = folder / "out";
    // The first run leaves ten frames, all red 0 from Level=0.
    ToolRun run = runRender(VESK_PARAMSHOW_MODULE_PATH, "--quiet --size 8x8 --frames 10 --param Level=0 --out " + shellQuoted(out));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Not without -y (a folder of frames is an existing output), and -n says so too.
    for (const char* refusal : {"", "-n "}) {
        run = runRender(VESK_PARAMSHOW_MODULE_PATH,
                        std::string(refusal) + "--quiet --size 8x8 --frames 4 --param Level=2 --out " + shellQuoted(out));
        EXPECT_EQ(run.exitCode, 2) << run.output;
        // The refusal says nothing was written and points to -y, and all ten old frames must
        // remain.
        EXPECT_NE(run.output.find("holds the frames of an earlier run; nothing was written. Give -y"), std::string::npos)
            << run.output;
        EXPECT_EQ(rendertest::readPngFrames(out).size(), 10u);
    }
    // With -y, four frames replace ten, so frames 4 to 9 of the first run must be gone, not left
    // behind the new ones.
    run = runRender(VESK_PARAMSHOW_MODULE_PATH, "--quiet -y --size 8x8 --frames 4 --param Level=2 --out " + shellQuoted(out));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> expected = {"contact_sheet.png", "frame_0000.png", "frame_0001.png",
                                               "frame_0002.png", "frame_0003.png"};
    EXPECT_EQ(namesIn(out), expected);
    for (const auto& frame : rendertest::readPngFrames(out))
        EXPECT_EQ(frame.at(0, 0)[0], 255) << "a frame of the first run";
}

// Interrupted, a folder output keeps the complete run it held and none of
// the frames the interrupted run had written.
TEST(VeskRenderTool, CtrlCLeavesAFolderOutputAsItWas)
{
    const fs::path folder = rendertest::freshFolder("folder-interrupt");
    const fs::path out = folder / "out";
    // The first run is 8x8 and the interrupted one is 16x16, so a frame's width tells which run
    // wrote it.
    const ToolRun first = runRender(VESK_PASSTHROUGH_MODULE_PATH, "--quiet --size 8x8 --frames 3 --out " + shellQuoted(out));
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const std::vector<std::string> before = namesIn(out);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        execl(VESK_RENDER_TOOL_PATH, VESK_RENDER_TOOL_PATH, "--module", VESK_PASSTHROUGH_MODULE_PATH, "--size", "16x16",
              "--frames", "1000000", "-y", "--out", out.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Once a few frames of the new run are written, it is under way.
    const fs::path waiting = out / ".vesk-render.partial" / "frame_0005.png";
    for (int i = 0; i < 600 && !fs::exists(waiting); ++i)
        usleep(50 * 1000);
    EXPECT_TRUE(fs::exists(waiting));
    kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    // Comparing the whole listing, hidden names included, catches a leftover .vesk-render.partial
    // folder as well as stray frames.
    EXPECT_EQ(namesIn(out), before);
    const auto frames = rendertest::readPngFrames(out);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].width, 8) << "a frame of the interrupted run";
}

// An existing file is replaced only with -y, whatever the kind of output.
TEST(VeskRenderTool, ExistingOutputsAreReplacedOnlyWithYes)
{
    const fs::path folder = rendertest::freshFolder("existing");
    auto text = [&](const char* name) {
        // Reading up to a NUL yields the whole file, since none of these files holds one.
        std::ifstream file(folder / name);
        std::string all;
        std::getline(file, all, '\0');
        return all;
    };
    struct Case {
        const char* file;
        const char* arguments;
    };
    // A video, a GIF and a settings file saved with --no-output each face the same rule.
    for (const Case& c : {Case{"goo.mp4", "--out goo.mp4"}, Case{"goo.gif", "--out goo.gif"},
                          Case{"look.json", "--save-settings look.json --no-output"}}) {
        SCOPED_TRACE(c.arguments);
        // Each case first writes its own file holding "kept", so a replacement shows in the
        // content.
        std::ofstream(folder / c.file) << "kept";
        // The command runs from the folder, so the outputs are bare names relative to it.
        const std::string command = "cd " + shellQuoted(folder) + " && " + shellQuoted(VESK_RENDER_TOOL_PATH) +
                                    " --module " + shellQuoted(VESK_PASSTHROUGH_MODULE_PATH) +
                                    " --quiet --size 8x8 --frames 2 " + c.arguments;
        ToolRun run = rendertest::runCommand(command);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find(" exists; nothing was written. Give -y (--overwrite) to replace it, or another "
                                  "name, e.g. "),
                  std::string::npos)
            << run.output;
        // -n alone is refused, and so is -y followed by -n.
        for (const char* never : {" -n", " -y -n"}) {
            run = rendertest::runCommand(command + never);
            EXPECT_EQ(run.exitCode, 2) << never << ": " << run.output;
        }
        EXPECT_EQ(text(c.file), "kept");
        // Only -y replaces the file, and it must leave no .partial beside it.
        run = rendertest::runCommand(command + " -y");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(text(c.file), "kept");
        EXPECT_FALSE(rendertest::hasPartialFiles(folder));
    }
}

// A folder of our own output given as input: its numbered frames, not the
// contact sheet beside them.
TEST(VeskRenderTool, AFolderInputReadsItsNumberedFramesOnly)
{
    const fs::path folder = rendertest::freshFolder("folder-input");
    // Keys 0s:0 and 1s:2 at 4 fps give levels 0, 0.5 and 1 to the three frames, which is red 0,
    // about 64 and about 128, so each frame differs.
    ToolRun run = runRender(VESK_PARAMSHOW_MODULE_PATH, "--quiet --size 8x8 --fps 4 --frames 3 --param Level=0s:0,1s:2 "
                                                        "--out " + shellQuoted(folder / "ours"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_TRUE(fs::exists(folder / "ours" / "contact_sheet.png"));
    // The pass-through module copies its input, so the second run's frames should match the
    // first's; the folder itself is given as the input.
    run = runRender(VESK_PASSTHROUGH_MODULE_PATH, "--quiet --fps 4 --input " + shellQuoted(folder / "ours") + " --out " +
                                                      shellQuoted(folder / "again"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto ours = rendertest::readPngFrames(folder / "ours");
    const auto again = rendertest::readPngFrames(folder / "again");
    // Three frames, not four: the contact_sheet.png beside the frames is not read as a frame.
    ASSERT_EQ(again.size(), 3u) << "three frames, no contact sheet among them";
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(again[k].width, 8);
        EXPECT_EQ(again[k].at(0, 0)[0], ours[k].at(0, 0)[0]) << k;
    }
}

// Ctrl-C while the GIF is encoded at the end (after the folder output is
// complete) stops it: exit 130 and no GIF.
TEST(VeskRenderTool, CtrlCDuringTheGifEncodingStopsIt)
{
    const fs::path folder = rendertest::freshFolder("gif-interrupt");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        // At 480x270, 600 frames make the GIF's encoding at the end long enough to interrupt.
        execl(VESK_RENDER_TOOL_PATH, VESK_RENDER_TOOL_PATH, "--module", VESK_PASSTHROUGH_MODULE_PATH, "--size",
              "480x270", "--frames", "600", "--quiet", "--out", (folder / "frames").c_str(), "--out",
              (folder / "goo.gif").c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The folder output completes first; then the GIF's encoding runs.
    for (int i = 0; i < 2400 && !fs::exists(folder / "frames" / "contact_sheet.png"); ++i)
        usleep(50 * 1000);
    // The loop waits up to 2400 polls of 50 ms, 120 s in all, for the folder output's contact
    // sheet, which marks that output finished.
    EXPECT_TRUE(fs::exists(folder / "frames" / "contact_sheet.png"));
    // The signal lands after the folder is complete, during the GIF's encoding.
    kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    // The GIF and any .partial file must be gone.
    EXPECT_FALSE(fs::exists(folder / "goo.gif"));
    EXPECT_FALSE(rendertest::hasPartialFiles(folder));
}

// An odd size grows an H.264 file by a pixel, and the run says so.
TEST(VeskRenderTool, SaysWhenAnMp4GrowsToEvenSides)
{
    const fs::path folder = rendertest::freshFolder("odd-size");
    // The same odd 63x36 size goes to an H.264 MP4 and a VP9 WebM in one run.
    const ToolRun run = runRender(VESK_PASSTHROUGH_MODULE_PATH, "--quiet --size 63x36 --frames 2 --out " +
                                                                    shellQuoted(folder / "odd.mp4") + " --out " +
                                                                    shellQuoted(folder / "odd.webm"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("odd.mp4 is 64x36, not 63x36: H.264 needs even sides, so the last column is repeated"),
              std::string::npos)
        << run.output;
    // Only the MP4 is reported, because the WebM keeps 63x36.
    EXPECT_EQ(run.output.find("odd.webm is"), std::string::npos) << "VP9 keeps the size: " << run.output;
    const rendertest::Decoded decoded = rendertest::decodeWithFFmpeg(folder / "odd.mp4");
    // Decoding the file confirms that the stored width really is 64, beyond what the message says.
    EXPECT_EQ(decoded.width, 64) << decoded.error;
}

// Names and labels as people type them: case and blanks for underscores do
// not matter, and a slip gets the nearest valid one suggested.
TEST(VeskRenderTool, ParameterNamesAndLabelsAsPeopleTypeThem)
{
    const fs::path folder = rendertest::freshFolder("names");
    // Lower-case level, upper-case CHOICE and lower-case third must all match, giving red 255 for
    // Level 2 and green 255 for Third.
    const ToolRun run = runRender(VESK_PARAMSHOW_MODULE_PATH, "--quiet --size 8x8 --frames 1 --param level=2 "
                                                              "--param \"CHOICE=third\" --out " + shellQuoted(folder / "a"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto frames = rendertest::readPngFrames(folder / "a");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].at(0, 0)[0], 255);
    EXPECT_EQ(frames[0].at(0, 0)[1], 255);
    struct Case {
        const char* setting;
        const char* message;
    };
    // Near misses get the closest name or label suggested, while a name far from any, such as
    // Brightness, gets pointed to --list-params instead.
    const Case cases[] = {
        {"Levle=1", "no parameter named \"Levle\"; did you mean \"Level\"?"},
        {"Choice=Secnd", "\"Secnd\" is not an option of Choice; did you mean \"Second\"?"},
        {"Brightness=1", "no parameter named \"Brightness\" (see --list-params)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const ToolRun refused = runRender(VESK_PARAMSHOW_MODULE_PATH, std::string("--quiet --size 8x8 --frames 1 --param ") +
                                                                          c.setting + " --out " + shellQuoted(folder / "b"));
        EXPECT_EQ(refused.exitCode, 2) << refused.output;
        EXPECT_NE(refused.output.find(c.message), std::string::npos) << refused.output;
    }
}
