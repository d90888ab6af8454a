// vesk-render as a person runs it: a tiny render of the default clip, and
// the clear errors for parameters it cannot set.

#include "testinput/ImageIO.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace {

struct ToolRun {
    int exitCode = -1;
    std::string output;
};

ToolRun runRender(const std::string& arguments)
{
    ToolRun run;
    const std::string command = std::string("\"") + VESK_RENDER_TOOL_PATH + "\" --module \"" + VESK_GOO_MODULE_PATH +
                                "\" " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        run.output.append(chunk, n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(VeskRenderTool, WritesFramesAndAContactSheet)
{
    const std::filesystem::path out = std::filesystem::temp_directory_path() / "vesk-render-test";
    std::filesystem::remove_all(out);
    const ToolRun run = runRender("--size 96x54 --frames 3 --fps 12 --param Palette=Green --param Flow=1.5 --out \"" +
                                  out.string() + "\"");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* name : {"frame_0000.png", "frame_0001.png", "frame_0002.png", "contact_sheet.png"})
        EXPECT_TRUE(std::filesystem::exists(out / name)) << name;
    testinput::RgbaImage frame;
    std::string error;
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
        const ToolRun run = runRender(std::string("--frames 1 --size 32x32 --param ") + c.setting);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

} // namespace
