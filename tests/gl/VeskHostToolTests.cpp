// vesk-host as a person runs it: the report on the test effect.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct ToolRun {
    // Stays -1 when popen fails or when the tool did not exit normally, for example when a signal
    // killed it.
    int exitCode = -1;
    std::string output; // runs of blanks collapsed to one, so columns compare as words
};

ToolRun runTool(const std::string& arguments)
{
    ToolRun run;
    // The tool path is quoted so a path with spaces stays one argument, and stderr is merged into
    // the pipe so error messages appear in output too.
    const std::string command = std::string("\"") + VESK_HOST_TOOL_PATH + "\" " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char chunk[4096];
    size_t n;
    // A blank is dropped only when the last kept character is already a blank, so "a   b" becomes
    // "a b"; the check looks at output rather than the chunk, so it also holds across chunk
    // boundaries.
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        for (size_t i = 0; i < n; ++i)
            if (!(chunk[i] == ' ' && !run.output.empty() && run.output.back() == ' '))
                run.output += chunk[i];
    const int status = pclose(pipe);
    // pclose returns a wait status, so an exit code is read only when the process exited normally.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(VeskHostTool, InfoReportsIdentityCapabilitiesAndParameters)
{
    const ToolRun run = runTool(std::string("info \"") + VESK_TEST_MODULE_PATH + "\"");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Each line only has to appear somewhere in the collapsed output, in any order.
    const char* expectedLines[] = {
        "Identifier VKTE\n",
        "Name Vesk Test Effect\n",
        "API version 2.1\n",
        "Type effect (0)\n",
        "Version 3.7\n",
        "Description Host-interface test effect\n",
        " 11 maximum inputs 1\n",
        " 16 top-left textures 0\n",
        "Parameters (12)\n",
        " 0 Amount Amount of goo standard 0.5 0 .. 1 Look\n",
        " 1 Mode option 1 0 .. 1 Look 0 Red, 1 Green, 2 Blue\n",
        " 3 Image file \"none.png\" 0 .. 1\n",
        " 5 Steps Steps integer 1.5 0 .. 10 A_Rather_Long_Group_Name\n",
        " 6 Show_Extra Show extra boolean 0 0 .. 1\n",
    };
    for (const char* line : expectedLines)
        EXPECT_NE(run.output.find(line), std::string::npos) << "missing: " << line << "in:\n" << run.output;
}

TEST(VeskHostTool, RefusesWhatIsNoModule)
{
    EXPECT_NE(runTool("info /nonexistent/VeskGoo.so").exitCode, 0);
    // The tool's own executable exists but is no module, so loading it must fail with exit code 1
    // and a "Module:" message.
    const ToolRun notAModule = runTool(std::string("info \"") + VESK_HOST_TOOL_PATH + "\"");
    EXPECT_EQ(notAModule.exitCode, 1);
    EXPECT_NE(notAModule.output.find("vesk-host: Module:"), std::string::npos) << notAModule.output;
    EXPECT_NE(runTool("").exitCode, 0) << "a command is required";
}

} // namespace
