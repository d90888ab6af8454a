// What vesk-live decides without a window: capture names that never replace
// a file, the frame figures of the plot, and reading the module's stage report.

#include "programs/live/Captures.h"
#include "programs/live/FrameTimes.h"
#include "programs/live/StageReport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// A directory named after the process id under the temp folder. It is created when the object is
// made and removed with its contents when the object is destroyed, so each test starts with an
// empty folder.
struct ScratchFolder {
    fs::path path = fs::temp_directory_path() / ("vesk-live-tests-" + std::to_string(getpid()));
    ScratchFolder() { fs::create_directories(path); }
    ~ScratchFolder() { fs::remove_all(path); }
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before any later read.
    void write(const std::string& name, const std::string& text) const { std::ofstream(path / name) << text; }
    std::string read(const std::string& name) const
    {
        std::ifstream file(path / name);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
};

TEST(LiveCaptures, PublishingSkipsEveryTakenNameAndKeepsTheFilesThere)
{
    const ScratchFolder folder;
    // 0001 and 0004 exist, and 0002 has only its .partial file. The test expects 0002 to count as
    // taken as well, which leaves 0003 as the first free number.
    folder.write("vesk-live_0001.png", "first");
    folder.write("vesk-live_0002.png.partial", "being written");
    folder.write("vesk-live_0004.png", "fourth");
    const std::string scratch = live::scratchName(folder.path.string(), ".png");
    std::ofstream(scratch) << "capture";
    EXPECT_EQ(live::freshName(folder.path.string(), "vesk-live", ".png"),
              (folder.path / "vesk-live_0003.png").string());

    std::string error;
    const std::string name = live::publishCapture(scratch, folder.path.string(), "vesk-live", error);
    EXPECT_EQ(name, (folder.path / "vesk-live_0003.png").string()) << error;
    EXPECT_EQ(folder.read("vesk-live_0003.png"), "capture");
    // Publishing moves the scratch file: "capture" now sits under 0003 and the scratch path is
    // gone.
    EXPECT_FALSE(fs::exists(scratch));
    EXPECT_EQ(folder.read("vesk-live_0001.png"), "first");
    EXPECT_EQ(folder.read("vesk-live_0004.png"), "fourth");

    // The next one passes over 0004 as well.
    std::ofstream(scratch) << "again";
    EXPECT_EQ(live::publishCapture(scratch, folder.path.string(), "vesk-live", error),
              (folder.path / "vesk-live_0005.png").string());
}

TEST(LiveCaptures, AMissingCaptureIsAFailureNotAName)
{
    const ScratchFolder folder;
    std::string error;
    // The capture never existed, so publishCapture answers the empty string, fills error and
    // creates no numbered file.
    EXPECT_EQ(live::publishCapture((folder.path / "gone.mp4").string(), folder.path.string(), "vesk-live", error),
              "");
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(folder.path / "vesk-live_0001.mp4"));
}

TEST(LiveFrameTimes, FramesPerSecondOverTheLastSecondAndBelowOneAFrame)
{
    struct Case {
        const char* what;
        double interval;
        int frames;
        double fps;
    };
    // Each case adds `frames` frames spaced `interval` seconds apart from 100 s on. Ten frames in
    // the last second give 10 fps, a 2 s spacing gives 0.5, and a lone frame has no interval, so
    // 0.
    const Case cases[] = {{"steady 10 fps", 0.1, 30, 10.0}, {"steady 60 fps", 1.0 / 60, 200, 60.0},
                          {"one frame every 2 s", 2.0, 5, 0.5}, {"a single frame", 0.1, 1, 0.0}};
    for (const Case& c : cases) {
        live::FrameTimes times(120);
        for (int f = 0; f < c.frames; ++f)
            times.add(100.0 + f * c.interval, c.interval * 1000.0);
        // The tolerance is 2% of the expected rate plus 1e-9, so the 0 case must match almost
        // exactly.
        EXPECT_NEAR(times.framesPerSecond(), c.fps, c.fps * 0.02 + 1e-9) << c.what;
        // 120 is the capacity given to the constructor; 200 frames at 60 fps must stay within it.
        EXPECT_LE(times.milliseconds().size(), 120u) << c.what;
    }
    live::FrameTimes times;
    times.add(1.0, std::nan(""));
    EXPECT_TRUE(times.milliseconds().empty()) << "a non-finite time is not plotted";
}

TEST(LiveStageReport, ReadsReportLinesAndNothingElse)
{
    std::string kind;
    live::StageReport::Figures figures;
    // A report line is a kind, then " ms:", then name and number pairs, which keep their order.
    ASSERT_TRUE(live::StageReport::parse(
        "passes ms: stab 3.527 fields 96.297 hist 1.765 pre 1.765 state 1.765 main 47.558 blit 1.476 debris 1.476",
        kind, figures));
    EXPECT_EQ(kind, "passes");
    ASSERT_EQ(figures.size(), 8u);
    EXPECT_EQ(figures[1].first, "fields");
    // EXPECT_FLOAT_EQ allows a difference of up to four units in the last place.
    EXPECT_FLOAT_EQ(figures[1].second, 96.297f);
    ASSERT_TRUE(live::StageReport::parse("stage parts ms: stabilise 0.5 debris-draw 1.25", kind, figures));
    EXPECT_EQ(kind, "stage parts");
    EXPECT_EQ(figures.back().first, "debris-draw");
    // Each of these is rejected: a line without " ms:", a name without a number, an empty kind, a
    // kind with no pairs, and an empty line.
    for (const char* other : {"vesk-live: recorded vesk-live_0001.mp4", "passes ms: stab fast", " ms: stab 1",
                              "passes ms:", ""})
        EXPECT_FALSE(live::StageReport::parse(other, kind, figures)) << other;
}

} // namespace
