// The performance log without GL: its line, and its switch as a host machine
// sets it (variable or marker file) with the folder it then writes to.
#include "framework/PerfFolders.h"
#include "framework/PerfLog.h"
#include "framework/PerfTestHooks.h"
#include "tests/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(PerfLogLine, FormatsOneWindowByteForByte)
{
    fx::PerfWindow measured;
    measured.startTime = 100.0;
    measured.cpuFrames = 300;
    measured.cpuSumMs = 1500.0;
    measured.cpuMaxMs = 9.5;
    measured.gpuFrames = 296;
    measured.gpuSumMs = 592.0;
    measured.gpuMaxMs = 3.25;

    fx::PerfWindow noGpu;
    noGpu.startTime = 10.0;
    noGpu.cpuFrames = 10;
    noGpu.cpuSumMs = 25.0;
    noGpu.cpuMaxMs = 4.0;

    const fx::PerfWindow empty;

    struct Case {
        const char* what;
        std::string name;
        int width, height;
        float scale;
        fx::PerfWindow window;
        double now;
        const char* line;
    };
    const Case cases[] = {
        {"a 16-character name fills the column", "ABCDEFGHIJKLMNOP", 1920, 1080, 1.0f, measured, 105.0,
         "2024-05-06 07:08:09  ABCDEFGHIJKLMNOP   1920x1080  scale 100%   60.0 fps  gpu   2.00 ms (max   3.25)  "
         "cpu  5.00 ms (max  9.50)\n"},
        {"a short name is padded; no GPU result gives -1", "Vesk Goo", 640, 360, 0.5f, noGpu, 15.0,
         "2024-05-06 07:08:09  Vesk Goo            640x360   scale  50%    2.0 fps  gpu  -1.00 ms (max   0.00)  "
         "cpu  2.50 ms (max  4.00)\n"},
        {"a longer name is cut to 16", "Vesk Goo Extended Edition", 3840, 2160, 0.75f, measured, 105.0,
         "2024-05-06 07:08:09  Vesk Goo Extende   3840x2160  scale  75%   60.0 fps  gpu   2.00 ms (max   3.25)  "
         "cpu  5.00 ms (max  9.50)\n"},
        {"no name and an empty window of no length", "", 16, 16, 1.0f, empty, 0.0,
         "2024-05-06 07:08:09                       16x16    scale 100%    0.0 fps  gpu  -1.00 ms (max   0.00)  "
         "cpu  0.00 ms (max  0.00)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fx::formatPerfLogLine("2024-05-06 07:08:09", c.name, c.width, c.height, c.scale, c.window, c.now),
                  c.line);
    }
}

using vesktest::ScopedEnvironment;

double fakeSeconds = 0.0;
double fakeClock() { return fakeSeconds; }

// Frames 1/64 s apart (exact in binary), each spending 2 ms in the pipeline.
constexpr double frameInterval = 1.0 / 64.0;
constexpr double frameCpuSeconds = 0.002;

void runFrames(fx::PerfLog& log, double from, double until)
{
    for (double t = from; t < until; t += frameInterval) {
        fakeSeconds = t;
        log.beginFrameTiming();
        fakeSeconds = t + frameCpuSeconds;
        log.endFrameTiming(1920, 1080, 1.0f);
    }
}

std::vector<std::string> readLines(const fs::path& file)
{
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<fs::path> filesUnder(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (!item.is_directory())
            files.push_back(item.path());
    }
    return files;
}

// A private folder tree, a private current directory, a fake clock and an
// environment with none of the log's variables set. Each test then adds the
// switch it is about.
class PerfSwitchTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::random_device seed;
        root = fs::temp_directory_path() / ("vesk-perf-" + std::to_string(seed()));
        fs::create_directories(root / "cwd");
        documents = root / "docs";
        fs::create_directories(documents);
        previousCwd = fs::current_path();
        fs::current_path(root / "cwd");
        fxPerf.unset();
        oneDrive.unset();
        userProfile.unset();
        publicFolder.unset();
        fx::setDocumentsFolderForTesting(documents.string());
        fx::setPerfClockForTesting(&fakeClock);
        fx::resetPerfSwitchForTesting();
    }

    void TearDown() override
    {
        fx::resetPerfSwitchForTesting();
        fx::setPerfClockForTesting(nullptr);
        fx::setDocumentsFolderForTesting(std::nullopt);
        fs::current_path(previousCwd);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    static void touch(const fs::path& file)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file).put('\n');
    }

    fs::path root;
    fs::path documents;
    fs::path previousCwd;
    ScopedEnvironment fxPerf{"FX_PERF"};
    ScopedEnvironment oneDrive{"OneDrive"};
    ScopedEnvironment userProfile{"USERPROFILE"};
    ScopedEnvironment publicFolder{"PUBLIC"};
};

TEST_F(PerfSwitchTest, NeitherVariableNorMarkerTouchesNoFile)
{
    userProfile.set((root / "profile").string().c_str());
    fs::create_directories(root / "profile" / "Documents" / "VeskFX");
    fs::create_directories(documents / "VeskFX");
    fx::PerfLog log;
    runFrames(log, 100.0, 112.0);
    EXPECT_FALSE(log.active());
    EXPECT_FALSE(log.hasQueries());
    EXPECT_TRUE(filesUnder(root).empty());
}

TEST_F(PerfSwitchTest, MarkerOnlyUnderUserProfileLogsThere)
{
    const fs::path veskFx = root / "profile" / "Documents" / "VeskFX";
    userProfile.set((root / "profile").string().c_str());
    touch(veskFx / "perf_on");
    fs::create_directories(documents / "VeskFX");

    fx::PerfLog log;
    runFrames(log, 100.0, 111.0);

    EXPECT_EQ(log.logFolder(), veskFx.string() + "/");
    EXPECT_FALSE(fs::exists(documents / "VeskFX" / "perf.log"));
    const std::vector<std::string> lines = readLines(veskFx / "perf.log");
    ASSERT_EQ(lines.size(), 2u);
    // The first window runs from the first frame (t = 100) to the end of frame
    // 320 (t = 105.002): 321 frames of 2 ms each; no GL, so no GPU figure.
    std::string name = fx::pluginNameField();
    name.resize(16, ' ');
    const std::string figures = "  " + name +
                                "   1920x1080  scale 100%   64.2 fps  gpu  -1.00 ms (max   0.00)  "
                                "cpu  2.00 ms (max  2.00)";
    const std::regex timeStamp(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
    ASSERT_GE(lines[0].size(), 19u);
    EXPECT_TRUE(std::regex_match(lines[0].substr(0, 19), timeStamp)) << lines[0];
    EXPECT_EQ(lines[0].substr(19), figures);
    EXPECT_NE(lines[1].find("   1920x1080  scale 100%   64.0 fps  gpu  -1.00 ms"), std::string::npos) << lines[1];
}

TEST_F(PerfSwitchTest, VariableAloneLogsToFirstCandidateOrCurrentDirectory)
{
    fxPerf.set("");
    fs::create_directories(documents / "VeskFX");
    fx::PerfLog withCandidates;
    runFrames(withCandidates, 100.0, 106.0);
    EXPECT_EQ(readLines(documents / "VeskFX" / "perf.log").size(), 1u);

    fx::setDocumentsFolderForTesting(std::string());
    fx::resetPerfSwitchForTesting();
    ASSERT_TRUE(fx::perfCandidateFolders().empty());
    fx::PerfLog withoutCandidates;
    runFrames(withoutCandidates, 200.0, 206.0);
    EXPECT_EQ(readLines(root / "cwd" / "perf.log").size(), 1u);
}

TEST_F(PerfSwitchTest, MissingFolderDropsLinesButKeepsMeasuring)
{
    fxPerf.set("1");
    fx::PerfLog log;
    runFrames(log, 100.0, 106.0);
    EXPECT_TRUE(log.active());
    EXPECT_TRUE(filesUnder(root).empty());
    // Measuring went on: the window restarted after the dropped line.
    EXPECT_GT(log.window().startTime, 105.0);
}

TEST_F(PerfSwitchTest, ProcessWideScanRunsAtMostEveryThreeSeconds)
{
    const fs::path marker = documents / "VeskFX" / "perf_on";
    struct Step {
        double time;
        bool markerPresent;
        bool freshInstance;
        bool active;
    };
    // One instance A checks at most every 3 s; fresh instances check at once
    // but see the scan result of the last 3 s.
    const Step steps[] = {
        {100.0, false, false, false}, // first look: scanned, off; next scan at 103
        {101.0, true, true, false},   // marker made, but the scan is not due
        {102.9, true, false, false},  // A's next check is at 103
        {103.0, true, false, true},   // A checks and the scan is due
        {104.0, false, true, true},   // marker gone; the scan result of 103 holds
        {105.0, false, false, true},  // A looks again only at 106
        {106.0, false, false, false}, // A checks and the scan runs again: off
    };
    fx::PerfLog a;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "t = " << step.time);
        if (step.markerPresent)
            touch(marker);
        else
            fs::remove(marker);
        fakeSeconds = step.time;
        if (step.freshInstance) {
            fx::PerfLog fresh;
            fresh.beginFrameTiming();
            EXPECT_EQ(fresh.active(), step.active);
        } else {
            a.beginFrameTiming();
            EXPECT_EQ(a.active(), step.active);
        }
    }
}

TEST_F(PerfSwitchTest, StaleScanTimeIsIgnored)
{
    const fs::path marker = documents / "VeskFX" / "perf_on";
    struct Case {
        double laterLook;
        bool active;
    };
    // After a scan at t = 1000 the next is due at 1003. A look from a clock
    // more than 10 s before that rescans at once; a nearer one waits.
    const Case cases[] = {{100.0, true}, {992.9, true}, {995.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "look at t = " << c.laterLook);
        fx::resetPerfSwitchForTesting();
        fs::remove(marker);
        fakeSeconds = 1000.0;
        fx::PerfLog first;
        first.beginFrameTiming();
        ASSERT_FALSE(first.active());
        touch(marker);
        fakeSeconds = c.laterLook;
        fx::PerfLog later;
        later.beginFrameTiming();
        EXPECT_EQ(later.active(), c.active);
    }
}

TEST_F(PerfSwitchTest, CandidateListIsNotRebuiltOnceItHasEntries)
{
    fx::setDocumentsFolderForTesting(std::string());
    fx::resetPerfSwitchForTesting();
    EXPECT_TRUE(fx::perfCandidateFolders().empty());
    userProfile.set("/first");
    const std::vector<std::string> expected{"/first/Documents/VeskFX/"};
    EXPECT_EQ(fx::perfCandidateFolders(), expected); // an empty list is built again
    userProfile.set("/second");
    EXPECT_EQ(fx::perfCandidateFolders(), expected);
}

} // namespace
