// vesk-render's command line as people type it: an option that takes a value
// takes exactly one (a missing value is not filled with the next option), an
// empty value is an error, a file error names the file and exits 2, and a
// module named without a folder is the file in the working folder.

#include "RenderToolSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using rendertest::runCommand;
using rendertest::shellQuoted;
using rendertest::ToolRun;

TEST(VeskRenderArguments, EachValueIsOneWholeValue)
{
    const fs::path folder = rendertest::freshFolder("arguments");
    fs::create_directories(folder / "a-folder");
    fs::copy_file(VESK_PASSTHROUGH_MODULE_PATH, folder / "Pass.so");
    struct Case {
        const char* arguments;
        const char* message;
    };
    const Case cases[] = {
        {"--out --frames 2", "--out: \"--frames\" is an option: the value before it is missing"},
        {"--frames 1 --input --out x", "--input: \"--out\" is an option"},
        {"--frames 1 --out a b", "not expected: b"},
        {"--frames 1 --input ''", "--input: an empty value"},
        {"--frames 1 --out ''", "--out: an empty value"},
        {"--frames 1 --param ''", "--param: an empty value"},
        {"--frames 1 --module ''", "--module: an empty value"},
        {"--frames 1 --settings a-folder", "settings file a-folder is a folder"},
        {"--frames 1 --save-settings a-folder", "cannot write the settings file a-folder: it is a folder"},
        {"--frames 1 --module Missing.so", "cannot find the module Missing.so"},
        {"--frames 1 --module a-folder", "the module a-folder is not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = runCommand("cd " + shellQuoted(folder) + " && " + shellQuoted(VESK_RENDER_TOOL_PATH) +
                                       " --module Pass.so --quiet --size 8x8 " + c.arguments);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        // Nothing but what was there before.
        size_t entries = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            ++entries;
            EXPECT_TRUE(entry.path().filename() == "a-folder" || entry.path().filename() == "Pass.so") << entry.path();
        }
        EXPECT_EQ(entries, 2u);
        EXPECT_TRUE(fs::is_empty(folder / "a-folder"));
    }

    // "Pass.so" above is the copy in the working folder, not a system library.
    const ToolRun run = runCommand("cd " + shellQuoted(folder) + " && " + shellQuoted(VESK_RENDER_TOOL_PATH) +
                                   " --module Pass.so --quiet --size 8x8 --frames 1 --out frames");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(fs::exists(folder / "frames" / "frame_0000.png"));
}

} // namespace
