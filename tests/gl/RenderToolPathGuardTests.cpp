// vesk-render never writes over what it reads, run as people run it: from
// the folder they work in, with relative paths, links and the same names
// twice. Each refusal exits 2 naming both paths with another name suggested,
// and leaves the folder exactly as it was, byte for byte.

#include "RenderToolSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using rendertest::runCommand;
using rendertest::shellQuoted;
using rendertest::ToolRun;

// Every entry under `folder` with its bytes (links by their target, folders
// empty), so a new, changed or removed file shows.
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> all;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), folder).string();
        if (it->is_symlink())
            all[name] = "link to " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            all[name] = "folder";
        else {
            std::ifstream file(it->path(), std::ios::binary);
            std::stringstream bytes;
            bytes << file.rdbuf();
            all[name] = bytes.str();
        }
    }
    return all;
}

// A clip, a PNG sequence named as the tool names its frames, a link and a
// hard link of the clip, a settings file and a copy of the pass-through module.
fs::path workFolder()
{
    const fs::path folder = rendertest::freshFolder("path-guard");
    rendertest::writeCellSequence(folder / "cells", 2);
    const ToolRun made = runCommand("ffmpeg -v error -y -framerate 12 -i " + shellQuoted(folder / "cells" / "f_%02d.png") +
                                    " -c:v libx264 -pix_fmt yuv420p " + shellQuoted(folder / "clip.mp4"));
    EXPECT_EQ(made.exitCode, 0) << made.output;
    fs::create_directories(folder / "shots");
    fs::copy_file(folder / "cells" / "f_00.png", folder / "shots" / "frame_0000.png");
    fs::copy_file(folder / "cells" / "f_01.png", folder / "shots" / "frame_0001.png");
    fs::create_directories(folder / "old");
    fs::copy_file(folder / "cells" / "f_00.png", folder / "old" / "frame_0100.png");
    fs::remove_all(folder / "cells");
    fs::create_symlink("clip.mp4", folder / "link.mp4");
    fs::create_hard_link(folder / "clip.mp4", folder / "hard.mp4");
    std::ofstream(folder / "look.json") << "{}";
    fs::copy_file(VESK_PASSTHROUGH_MODULE_PATH, folder / "Pass.so");
    return folder;
}

TEST(VeskRenderPathGuard, RefusesToWriteOverWhatItReads)
{
    const fs::path folder = workFolder();
    struct Case {
        const char* arguments;
        const char* written; // named in the message as the user gave it
        const char* read;
        const char* suggested;
    };
    const Case cases[] = {
        {"--input clip.mp4 --out clip.mp4", "--out clip.mp4 would overwrite", "the input clip.mp4", "--out clip_vesk.mp4"},
        {"--input clip.mp4 --out sub/../clip.mp4", "--out sub/../clip.mp4", "the input clip.mp4", "clip_vesk.mp4"},
        {"--input link.mp4 --out clip.mp4", "--out clip.mp4", "the input link.mp4", "--out clip_vesk.mp4"},
        {"--input clip.mp4 --out hard.mp4", "--out hard.mp4", "the same file under another name", "--out hard_vesk.mp4"},
        {"--input shots/frame_%04d.png --out shots", "--out shots would write over", "the input frame shots/frame_000",
         "--out shots_vesk"},
        {"--input shots --out ./shots/", "--out ./shots/ is", "the input folder shots", "shots_vesk"},
        {"--input shots/frame_0001.png --out shots", "--out shots would write over", "the input shots/frame_0001.png",
         "--out shots_vesk"},
        // A frame beyond this run's length would go as a stale frame of an earlier run.
        {"--input old/frame_0100.png --out old", "--out old would write over", "the input old/frame_0100.png",
         "--out old_vesk"},
        {"--input clip.mp4 --save-settings clip.mp4", "--save-settings clip.mp4", "the input clip.mp4",
         "--save-settings clip_vesk.json"},
        {"--settings look.json --save-settings ./look.json", "--save-settings ./look.json", "the settings file look.json",
         "look_vesk.json"},
        {"--save-settings Pass.so", "--save-settings Pass.so", "the module ./Pass.so", "Pass_vesk.json"},
        {"--out x.mp4 --out ./x.mp4", "--out ./x.mp4 is named twice", "--out x.mp4", "--out ./x_vesk.mp4"},
        {"--out x.mp4 --save-settings x.mp4.partial", "--out x.mp4 (its partial file x.mp4.partial)",
         "is also written by --save-settings x.mp4.partial", "--out x_vesk.mp4"},
        {"--out frames --out frames/", "--out frames/ names the folder of --out frames again", "", "frames_vesk"},
        {"--out frames --save-settings frames/contact_sheet.png", "--save-settings frames/contact_sheet.png is a file",
         "--out frames writes", "contact_sheet_vesk.json"},
    };
    const std::map<std::string, std::string> before = snapshot(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = runCommand("cd " + shellQuoted(folder) + " && " + shellQuoted(VESK_RENDER_TOOL_PATH) +
                                       " --module ./Pass.so --quiet --frames 2 " + c.arguments);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        for (const char* part : {c.written, c.read, c.suggested, "nothing was written"})
            EXPECT_NE(run.output.find(part), std::string::npos) << "no \"" << part << "\" in: " << run.output;
        EXPECT_TRUE(snapshot(folder) == before) << "the folder changed";
    }

    // What is safe still renders: another name beside the input.
    const ToolRun fine = runCommand("cd " + shellQuoted(folder) + " && " + shellQuoted(VESK_RENDER_TOOL_PATH) +
                                    " --module ./Pass.so --quiet --input shots/frame_%04d.png --out shots/out "
                                    "--out clip_vesk.mp4 --save-settings shots/look.json");
    EXPECT_EQ(fine.exitCode, 0) << fine.output;
    EXPECT_TRUE(fs::exists(folder / "shots" / "out" / "frame_0001.png"));
    EXPECT_TRUE(fs::exists(folder / "clip_vesk.mp4"));
}

} // namespace
