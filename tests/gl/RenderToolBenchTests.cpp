// vesk-render --bench as a person runs it: the figures are for the input
// given with --input (its own size unless --size says otherwise, its first
// eight frames from --start), named in the first line; without --input, for
// the built-in performer as before. An input that cannot be read is a clear
// error (exit 2) before anything is timed.

#include "RenderToolSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;
using rendertest::runCommand;
using rendertest::runRender;
using rendertest::shellQuoted;
using rendertest::ToolRun;

// Quick to run: the pass-through module timed against itself.
const std::string kBaseline = std::string(" --baseline ") + shellQuoted(VESK_PASSTHROUGH_MODULE_PATH);

// 12 cell pictures (64 x 36, mean alpha (255 + 192 + 128 + 0) / 4 = 56 %) at
// the sequences' 24 frames a second, the tenth of them no PNG at all when
// `brokenAt` is 9, and so on.
fs::path cellSequence(const std::string& name, int brokenAt = -1)
{
    const fs::path folder = rendertest::freshFolder(name);
    rendertest::writeCellSequence(folder, 12);
    if (brokenAt >= 0) {
        char file[32];
        std::snprintf(file, sizeof file, "f_%02d.png", brokenAt);
        std::ofstream(folder / file) << "not a picture";
    }
    return folder;
}

TEST(VeskRenderBench, TimesTheInputItIsGiven)
{
    const fs::path sequence = cellSequence("bench-sequence") / "f_%02d.png";
    const std::string pattern = sequence.string();
    // Clips with alpha as users bring them, 80 x 44 at 12 frames a second:
    // one at half alpha all over, one fully transparent.
    const fs::path folder = rendertest::freshFolder("bench-clip");
    const fs::path clip = folder / "their_clip.mov", clear = folder / "clear.mov";
    for (const auto& [file, alpha] : {std::pair{clip, "0.5"}, std::pair{clear, "0"}}) {
        const ToolRun made = runCommand("ffmpeg -v error -y -f lavfi -i "
                                        "\"testsrc2=size=80x44:rate=12:duration=1,format=rgba,colorchannelmixer=aa=" +
                                        std::string(alpha) + "\" -c:v png " + shellQuoted(file));
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }

    struct Case {
        std::string module;
        std::string arguments;
        std::string heading;  // the first line of the figures starts with it; empty: not checked
        std::string pictures; // the line on the input's pictures; empty: there is none
    };
    const Case cases[] = {
        // The clip's own size, its first 8 frames, and their alpha: the
        // performer's pictures would be neither.
        {VESK_GOO_MODULE_PATH, "--input " + shellQuoted(clip), clip.string() + ", 80x44, 2 frames",
         "input: 8 pictures of 80x44 from 0 .. 0.583 s, in turn, mean alpha 50%\n"},
        {VESK_GOO_MODULE_PATH, "--input " + shellQuoted(clear), clear.string() + ", 80x44, 2 frames",
         "input: 8 pictures of 80x44 from 0 .. 0.583 s, in turn, mean alpha 0%\n"},
        // --size as a render takes it; the input's pictures stay as they are.
        {VESK_PASSTHROUGH_MODULE_PATH, "--input " + shellQuoted(pattern) + " --size 32x18",
         pattern + ", 32x18, 2 frames", "input: 8 pictures of 64x36 from 0 .. 0.292 s, in turn, mean alpha 56%"},
        {VESK_PASSTHROUGH_MODULE_PATH, "--input " + shellQuoted(pattern) + " --size 32x", pattern + ", 32x18",
         "input: 8 pictures of 64x36"},
        // From --start, no more than the range holds.
        {VESK_PASSTHROUGH_MODULE_PATH, "--input " + shellQuoted(pattern) + " --start 0.25 --frames 3",
         pattern + ", 64x36", "input: 3 pictures of 64x36 from 0.25 .. 0.333 s"},
        {VESK_PASSTHROUGH_MODULE_PATH, "--input " + shellQuoted(pattern) + " --start 0.25 --duration 0.1",
         pattern + ", 64x36", "input: 2 pictures of 64x36 from 0.25 .. 0.292 s"},
        // Only the first eight are read: a broken tenth one is never reached.
        {VESK_PASSTHROUGH_MODULE_PATH, "--input " + shellQuoted(cellSequence("bench-late-break", 9) / "f_%02d.png"),
         "", "input: 8 pictures of 64x36"},
        // Without --input, the performer at --size, as before.
        {VESK_PASSTHROUGH_MODULE_PATH, "--size 48x27", "48x27, 2 frames (median", ""},
        {VESK_PASSTHROUGH_MODULE_PATH, "--input performer --size 48x27", "48x27, 2 frames (median", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = runRender(c.module, c.arguments + kBaseline + " --bench 2 --warmup 0");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        if (!c.heading.empty()) {
            EXPECT_TRUE(run.output.rfind(c.heading, 0) == 0 || run.output.find("\n" + c.heading) != std::string::npos)
                << run.output;
        }
        if (c.pictures.empty()) {
            EXPECT_EQ(run.output.find("input:"), std::string::npos) << run.output;
        } else {
            EXPECT_NE(run.output.find("\n  " + c.pictures), std::string::npos) << run.output;
        }
        EXPECT_NE(run.output.find("pass-through"), std::string::npos) << run.output;
    }
}

TEST(VeskRenderBench, AnInputItCannotReadIsABadInput)
{
    const fs::path missing = rendertest::freshFolder("bench-missing") / "no_such_clip.mov";
    const fs::path broken = cellSequence("bench-broken", 2);
    struct Case {
        std::string arguments;
        std::string message;
    };
    const Case cases[] = {
        {"--input " + shellQuoted(missing), "cannot find the input " + missing.string()},
        {"--input " + shellQuoted(broken / "f_%02d.png"), (broken / "f_02.png").string()},
        {"--input " + shellQuoted(broken / "f_%02d.png") + " --start 5", "past the end of the input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = runRender(VESK_PASSTHROUGH_MODULE_PATH, c.arguments + kBaseline + " --bench 2");
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("ms/frame"), std::string::npos) << "nothing timed\n" << run.output;
    }
}

} // namespace
