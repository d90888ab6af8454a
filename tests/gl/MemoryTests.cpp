// Echoes, pre-pass and memory texture as an effect sees them, read back
// through the VeskFXMemory module: two echo slots captured every 0.1 s, a
// pre-pass and a memory of three passes per frame, all at sizes that differ
// from the output. One instance per view ("Show") is fed the same frames, so
// reading one view never disturbs the clocks of another.

#include "FrameworkTestSupport.h"
#include "GLFixture.h"
#include "programs/kit/InputTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using fwtest::Driver;
using fwtest::Pixel;

enum View {
    kEchoes = 0,
    kEchoAge = 1,
    kMainClock = 2,
    kState = 3,
    kPreCell = 4,
    kPreAt = 5,
    kPreSizes = 6,
    kPreResolution = 7
};

// A wide, low output: the framework's field passes are 480 wide with a height
// from the output's aspect, so this keeps each frame cheap. Echo and memory
// targets are 72 x 8, the pre-pass 144 x 16.
constexpr int kWidth = 144;
constexpr int kHeight = 16;

using fwtest::memoryModule;

// The input picture's red level, as an echo slot (RGBA8) stores it.
int level(float red) { return static_cast<int>(std::lround(red * 255.0f)); }

// One instance per view a test reads, all fed the same flat input and host time.
class Rig {
public:
    bool start(const std::vector<View>& shown, std::string& error, const char* renderScale = "Full")
    {
        for (View view : shown) {
            views.push_back(std::make_unique<Driver>(memoryModule()));
            shows.push_back(view);
            Driver& host = *views.back();
            // Full frame: no stabilisation, so the frame source is the input itself.
            if (!host.start(kWidth, kHeight, error) || !host.set("Show", static_cast<float>(view)) ||
                !host.setOption("Scope", "Full Frame") || !host.setOption("Render_Scale", renderScale))
                return false;
        }
        return true;
    }

    // One frame of a flat input whose red is `inputLevel` / 255, at `seconds`.
    void frame(double seconds, int inputLevel)
    {
        input.release();
        std::string error;
        ASSERT_TRUE(input.upload(fwtest::flatPicture(kWidth, kHeight, {inputLevel / 255.0f, 0.0f, 0.0f, 1.0f}),
                                 error))
            << error;
        for (auto& host : views) {
            EXPECT_TRUE(host->frame({input.descriptor()}, seconds).succeeded());
            EXPECT_EQ(host->stateChanges(), "");
            EXPECT_EQ(host->glErrors(), "");
        }
    }

    // The view's output, which must be one value over every pixel: a pass that
    // left a smaller viewport behind would draw only part of the output.
    Pixel read(View view) const
    {
        size_t i = 0;
        while (i < shows.size() && shows[i] != view)
            ++i;
        if (i == shows.size()) {
            ADD_FAILURE() << "view " << view << " was not started";
            return Pixel{};
        }
        const fwtest::FloatImage image = views[i]->read();
        const Pixel first = image.at(0, 0);
        int differing = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                differing += image.at(x, y) != first ? 1 : 0;
        EXPECT_EQ(differing, 0) << "view " << view << " is not uniform";
        return first;
    }

    void stop()
    {
        for (auto& host : views)
            host->stop();
        views.clear();
        shows.clear();
        input.release();
    }

private:
    std::vector<std::unique_ptr<Driver>> views;
    std::vector<View> shows;
    hostkit::InputTexture input;
};

// Ring of two at 60 frames per second with a 0.1 s interval. Expected
// captures: the first frame fills both slots; afterwards one slot on the
// first frame 0.1 s after the last capture (frame 6 or 7, depending on how
// the sum of frame times rounds).
TEST(MemoryEchoes, RingOfTwoCapturesEveryTenthOfASecondNewestFirstAndRepeatsTheOldest)
{
    ASSERT_TRUE(memoryModule().loaded());
    std::string error;
    Rig rig;
    ASSERT_TRUE(rig.start({kEchoes, kEchoAge, kMainClock}, error)) << error;

    const double t0 = 4.0;
    std::vector<int> captures;
    int newest = -1, older = -1; // frame numbers whose pictures the ring holds
    for (int f = 0; f < 15; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const double now = t0 + f / 60.0;
        const int inputLevel = 20 + 10 * f;
        rig.frame(now, inputLevel);
        const Pixel echoes = rig.read(kEchoes);
        const Pixel age = rig.read(kEchoAge);
        const Pixel mainClock = rig.read(kMainClock);
        EXPECT_EQ(mainClock[0], 2.0f) << "echoCount";

        if (level(echoes[0]) == inputLevel) {
            captures.push_back(f);
            older = f == 0 ? f : newest;
            newest = f;
        }
        ASSERT_GE(newest, 0) << "the first frame captures";
        EXPECT_EQ(level(echoes[0]), 20 + 10 * newest) << "echoTex0 is the newest capture";
        EXPECT_EQ(level(echoes[1]), 20 + 10 * older) << "echoTex1 is the one before";
        EXPECT_EQ(level(echoes[2]), 20 + 10 * older) << "echoTex2 repeats the oldest";
        EXPECT_EQ(level(echoes[3]), 20 + 10 * older) << "echoAt(7) reads echoTex3, the oldest";
        EXPECT_NEAR(age[0], (f - newest) / 60.0, 1e-4);
        for (int i = 1; i < 4; ++i)
            EXPECT_NEAR(age[i], (f - older) / 60.0, 1e-4) << "age " << i;
    }
    ASSERT_EQ(captures.size(), 3u);
    EXPECT_EQ(captures[0], 0);
    EXPECT_TRUE(captures[1] == 6 || captures[1] == 7) << captures[1];
    EXPECT_TRUE(captures[2] - captures[1] == 6 || captures[2] - captures[1] == 7) << captures[2];

    rig.stop();
    EXPECT_TRUE(vesktest::glOk());
}

// Host-time steps and what they must do to the echo ring and the memory.
enum class Echo { Refill, Capture, Keep };

struct Step {
    const char* title;
    double advance; // seconds after the previous frame
    bool memoryCleared;
    double stateDt;
    Echo echo;
};

TEST(MemoryClock, TimeJumpsRefillTheRingClearTheMemoryAndSetStateDt)
{
    ASSERT_TRUE(memoryModule().loaded());
    const std::vector<Step> steps = {
        {"first frame", 0.0, true, 1.0 / 60.0, Echo::Refill},
        {"60 fps", 1.0 / 60.0, false, 1.0 / 60.0, Echo::Keep},
        {"60 fps again", 1.0 / 60.0, false, 1.0 / 60.0, Echo::Keep},
        {"jump +2 s", 2.0, true, 1.0 / 60.0, Echo::Refill},
        {"+0.5 s", 0.5, false, 1.0 / 15.0, Echo::Capture},
        {"+0.5 s again", 0.5, false, 1.0 / 15.0, Echo::Capture},
        {"+1.2 s: memory stalled, echoes not", 1.2, true, 1.0 / 60.0, Echo::Capture},
        {"+1/480 s: step floor", 1.0 / 480.0, false, 1.0 / 240.0, Echo::Keep},
        {"back 0.3 s", -0.3, true, 1.0 / 60.0, Echo::Refill},
    };
    std::string error;
    Rig rig;
    ASSERT_TRUE(rig.start({kState, kMainClock, kEchoes, kEchoAge}, error)) << error;

    double now = 7.0;
    float passes = 0.0f;
    int newest = -1, older = -1; // input levels the ring holds
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(step.title);
        now += step.advance;
        const int inputLevel = 30 + 20 * static_cast<int>(i);
        rig.frame(now, inputLevel);

        // Three passes per frame; a cleared memory starts again from 0.
        passes = (step.memoryCleared ? 0.0f : passes) + 3.0f;
        const Pixel state = rig.read(kState);
        EXPECT_EQ(state[0], passes) << "passes since the memory was cleared";
        EXPECT_EQ(state[1], 27.0f) << "stateIter 0, 1, 2, each reading the pass before, and the main draw reads pass 2";
        EXPECT_NEAR(state[2], step.stateDt, 1e-4) << "stateDt in the memory pass";
        EXPECT_EQ(state[3], 0.0f) << "a negative memory value stores 0";
        const Pixel mainClock = rig.read(kMainClock);
        EXPECT_NEAR(mainClock[1], step.stateDt, 1e-6) << "stateDt in the main draw";

        if (step.echo == Echo::Refill)
            newest = older = inputLevel;
        else if (step.echo == Echo::Capture) {
            older = newest;
            newest = inputLevel;
        }
        const Pixel echoes = rig.read(kEchoes);
        EXPECT_EQ(level(echoes[0]), newest);
        EXPECT_EQ(level(echoes[1]), older);
        EXPECT_EQ(level(echoes[3]), older);
        const Pixel age = rig.read(kEchoAge);
        if (step.echo == Echo::Refill) {
            EXPECT_EQ(age, (Pixel{0.0f, 0.0f, 0.0f, 0.0f})) << "a refilled ring is all of age 0";
        } else if (step.echo == Echo::Capture) {
            EXPECT_EQ(age[0], 0.0f);
        }
    }
    rig.stop();
    EXPECT_TRUE(vesktest::glOk());
}

// The pre-pass draws at the render size (full size for outputs up to 720
// lines) and its stores clamp to -65000 ... 65000. The RGBA16F target holds
// 65000 as 64992, the nearest half float; an unclamped 70000 would overflow.
TEST(MemoryPre, PrePassValuesReachTheMainDrawClamped)
{
    ASSERT_TRUE(memoryModule().loaded());
    std::string error;
    Rig rig;
    ASSERT_TRUE(rig.start({kPreCell, kPreAt}, error)) << error;
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        rig.frame(1.0 + f / 60.0, 100);
        for (View view : {kPreCell, kPreAt}) {
            const Pixel pre = rig.read(view);
            EXPECT_EQ(pre[0], 42.0f);
            EXPECT_NEAR(pre[1], 65000.0f, 16.0f) << "70000 clamps to 65000";
            EXPECT_NEAR(pre[2], -65000.0f, 16.0f) << "-70000 clamps to -65000";
        }
    }
    rig.stop();
    EXPECT_TRUE(vesktest::glOk());
}

// With a reduced render scale the render size is not the output size: the
// pre target and the pre-pass's `resolution` follow the render size (the
// output here is 144 x 16; render sizes keep at least 16 lines, and outputs
// up to 720 lines get a full-size pre target). The figures pass the 8-bit
// scaled target as n / 255.
TEST(MemoryPre, PreTargetAndItsResolutionFollowTheRenderSize)
{
    ASSERT_TRUE(memoryModule().loaded());
    struct Case {
        const char* scale;
        int renderWidth;
    };
    for (const Case c : {Case{"Full", 144}, Case{"75%", 108}, Case{"50%", 72}}) {
        SCOPED_TRACE(c.scale);
        std::string error;
        Rig rig;
        ASSERT_TRUE(rig.start({kPreSizes, kPreResolution}, error, c.scale)) << error;
        rig.frame(1.0, 100);
        const Pixel sizes = rig.read(kPreSizes);
        EXPECT_EQ(level(sizes[0]), c.renderWidth) << "pre target width";
        EXPECT_EQ(level(sizes[1]), kHeight) << "pre target height";
        EXPECT_EQ(level(sizes[2]), c.renderWidth) << "1 / preTexel.x";
        EXPECT_EQ(level(rig.read(kPreResolution)[0]), c.renderWidth) << "resolution.x of the pre-pass";
        rig.stop();
    }
    EXPECT_TRUE(vesktest::glOk());
}

} // namespace
