// Body velocity, the inertial spring and the frame step, read back through the
// probe module (probe 1: bodyVel.xy, inertiaD.xy; probe 4: frameStep in alpha)
// while a textured disc is driven frame by frame at a fixed host time step.

#include "GLFixture.h"
#include "SyntheticInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace vesktest {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 120; // a wide picture keeps the 480-wide field short and the tests fast
constexpr double kStep = 1.0 / 60.0;
constexpr float kRadius = 0.2f;                                  // of the picture height
constexpr float kRadiusU = kRadius * kHeight / kWidth;           // the same radius in uv x
constexpr float kPi = 3.14159265f;

// Where the disc is on frame n: moving right at `speed` uv/s until `stopFrame`.
float discU(int frame, float speed, int stopFrame)
{
    return 0.3f + speed * static_cast<float>(kStep * std::min(frame, stopFrame));
}

class PhysicsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(probeModule().loaded());
        std::string error;
        ASSERT_TRUE(host.start(kWidth, kHeight, error)) << error;
        ASSERT_TRUE(host.set("Probe", static_cast<float>(Probe::Physics)));
    }
    void TearDown() override { host.stop(); }

    // Frame n of the disc run, sent at host time n × kStep.
    bool discFrame(int frame, float speed, int stopFrame = 1 << 20)
    {
        const bool ok = host.frame(discPicture(kWidth, kHeight, {{discU(frame, speed, stopFrame), 0.5f, kRadius}}),
                                   frame * kStep);
        EXPECT_TRUE(ok) << "frame " << frame << ": " << host.problems();
        return ok;
    }

    FloatHost host{probeModule()};
};

TEST_F(PhysicsTest, DiscAtRestHasNoVelocityAndNoDisplacement)
{
    float largest[4] = {};
    for (int frame = 0; frame < 20; ++frame) {
        ASSERT_TRUE(discFrame(frame, 0.0f));
        const FloatImage image = host.read();
        for (int channel = 0; channel < 4; ++channel)
            largest[channel] = std::max(largest[channel], image.maxAbs(channel));
    }
    // A still picture leaves the signal unchanged, so the flow is exactly 0
    // and nothing ever drives the spring.
    EXPECT_EQ(largest[0], 0.0f);
    EXPECT_EQ(largest[1], 0.0f);
    EXPECT_EQ(largest[2], 0.0f);
    EXPECT_EQ(largest[3], 0.0f);
}

// The flow sees the disc's matte edge and its inner texture; both, after the
// spread over the body, must report a rightward motion of about the true speed.
TEST_F(PhysicsTest, MovingDiscVelocityPointsRightWithTheTrueSpeedsOrder)
{
    struct Case {
        float speed; // uv per second
    };
    for (const Case c : {Case{0.12f}, Case{0.3f}}) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed);
        std::string error;
        ASSERT_TRUE(host.start(kWidth, kHeight, error)) << error;
        ASSERT_TRUE(host.set("Probe", static_cast<float>(Probe::Physics)));
        const int frames = 24;
        for (int frame = 0; frame < frames; ++frame)
            ASSERT_TRUE(discFrame(frame, c.speed));
        const FloatImage image = host.read();
        const float centre = discU(frames - 1, c.speed, 1 << 20);

        struct Spot {
            const char* name;
            float u;
            bool checked;
        };
        // The trailing edge is only reported: there the stabilised matte
        // fades out with a lag, which hides most of the motion from the flow.
        for (const Spot spot : {Spot{"centre", centre, true}, Spot{"leading edge", centre + 0.9f * kRadiusU, true},
                                Spot{"trailing edge", centre - 0.9f * kRadiusU, false}}) {
            const auto v = image.atUv(spot.u, 0.5f);
            const float magnitude = std::hypot(v[0], v[1]);
            const float angle = std::atan2(v[1], v[0]) * 180.0f / kPi;
            std::printf("[ measured ] speed %.3f uv/s, %s: velocity (%.4f, %.4f) = %.4f uv/s at %.1f deg (ratio %.2f)\n",
                        c.speed, spot.name, v[0], v[1], magnitude, angle, magnitude / c.speed);
            if (!spot.checked)
                continue;
            EXPECT_LT(std::fabs(angle), 30.0f) << spot.name;
            // "Same order": the regularised, spread and smoothed estimate is
            // not a calibrated speed meter, so a factor of three either way.
            EXPECT_GT(magnitude, c.speed / 3.0f) << spot.name;
            EXPECT_LT(magnitude, c.speed * 3.0f) << spot.name;
        }
    }
}

TEST_F(PhysicsTest, SuddenStopSwingsTheSpringBackWithOvershootWithinItsLimit)
{
    struct Case {
        float inertia;
    };
    for (const Case c : {Case{1.0f}, Case{2.0f}, Case{0.0f}}) {
        SCOPED_TRACE(testing::Message() << "Inertia " << c.inertia);
        std::string error;
        ASSERT_TRUE(host.start(kWidth, kHeight, error)) << error;
        ASSERT_TRUE(host.set("Probe", static_cast<float>(Probe::Physics)));
        ASSERT_TRUE(host.set("Inertia", c.inertia));
        const float speed = 0.6f;
        const int stopFrame = 16;
        const int frames = stopFrame + 48;
        std::vector<float> trace; // displacement x at the resting disc's centre after the stop
        float largest = 0.0f;
        for (int frame = 0; frame < frames; ++frame) {
            ASSERT_TRUE(discFrame(frame, speed, stopFrame));
            const FloatImage image = host.read();
            largest = std::max({largest, image.maxAbs(2), image.maxAbs(3)});
            if (frame >= stopFrame)
                trace.push_back(image.atUv(discU(stopFrame, speed, stopFrame), 0.5f)[2]);
        }
        if (c.inertia == 0.0f) {
            // Nothing drives the spring, so it never leaves rest.
            EXPECT_EQ(largest, 0.0f);
            continue;
        }
        // Half-float storage of a value clamped at 0.08 may round up by 1 ulp.
        EXPECT_LE(largest, 0.08f + 1e-4f);

        // The slime carries on forward (D.x > 0) when the body stops, swings
        // back past rest and settles.
        const auto peak = std::max_element(trace.begin(), trace.end());
        const float swing = *peak;
        const float overshoot = -*std::min_element(peak, trace.end());
        const float last = trace.back();
        std::printf("[ measured ] Inertia %.1f: D.x %.4f uv at the stop, forward swing %.4f uv %.2f s after it, "
                    "overshoot %.4f uv, %.4f uv after %.2f s; largest |D| anywhere %.4f\n",
                    c.inertia, trace.front(), swing, (peak - trace.begin()) * kStep, overshoot, last,
                    (trace.size() - 1) * kStep, largest);
        std::printf("[ measured ] Inertia %.1f: D.x at the centre after the stop, every 4th frame:", c.inertia);
        for (size_t i = 0; i < trace.size(); i += 4)
            std::printf(" %.4f", trace[i]);
        std::printf("\n");
        EXPECT_GT(swing, 0.005f);
        EXPECT_GT(overshoot, 0.1f * swing) << "no visible overshoot";
        EXPECT_LT(std::fabs(last), 0.25f * swing) << "the swing does not die out";
    }
}

// The wrapper shifts the effect by a nine-tap golden-angle low-pass of the
// spring displacement, round in aspect space. Above 4,000,000 render pixels
// the low-pass is made once per frame at field size and the wrapper reads it;
// below, the wrapper takes the nine taps per pixel. Two instances see the
// same disc run, so they hold the same displacement field, which varies
// across the disc and its trail. The probe shows the shift applied beside
// the displacement; the small output has one pixel per field texel, so its
// displacement is the field itself, low-passed here on the CPU for the
// reference. The large output has the same aspect and is resized only for
// the last frame, so its field is kept.
TEST(InertiaShift, IsTheNineTapLowPassOfTheDisplacementAtSmallAndLargeOutputs)
{
    ASSERT_TRUE(probeModule().loaded());
    constexpr int kW = 480, kH = 126;         // the field's own size
    constexpr int kBigW = 4000, kBigH = 1050; // 4,200,000 pixels, the same aspect
    constexpr float kInertia = 0.5f;          // keeps most shifts below the 0.02 limit
    constexpr double kRunStep = 1.0 / 30.0;
    FloatHost small(probeModule()), large(probeModule());
    std::string error;
    for (FloatHost* host : {&small, &large}) {
        ASSERT_TRUE(host->start(kW, kH, error)) << error;
        ASSERT_TRUE(host->set("Inertia", kInertia));
        host->set(Probe::InertiaShift);
    }

    const int lastFrame = 8;
    for (int frame = 0; frame <= lastFrame; ++frame) {
        if (frame == lastFrame) {
            ASSERT_TRUE(large.resize(kBigW, kBigH, error)) << error;
        }
        const hostkit::RGBAImage picture =
            discPicture(kW, kH, {{0.3f + 0.6f * static_cast<float>(kRunStep * frame), 0.5f, 0.2f}});
        for (FloatHost* host : {&small, &large})
            ASSERT_TRUE(host->frame(picture, frame * kRunStep)) << "frame " << frame << ": " << host->problems();
    }
    const FloatImage smallShift = small.read();
    const FloatImage largeShift = large.read();
    const FloatImage& field = smallShift;

    // The field's displacement (b, a) at uv, bilinear between texel centres
    // like the GPU's lookups, clamped to the picture.
    const auto displacement = [&](float u, float v) {
        const float x = std::clamp(u, 0.0f, 1.0f) * kW - 0.5f;
        const float y = std::clamp(v, 0.0f, 1.0f) * kH - 0.5f;
        const int x0 = std::clamp(static_cast<int>(std::floor(x)), 0, kW - 1);
        const int y0 = std::clamp(static_cast<int>(std::floor(y)), 0, kH - 1);
        const int x1 = std::min(x0 + 1, kW - 1), y1 = std::min(y0 + 1, kH - 1);
        const float fx = std::clamp(x - static_cast<float>(x0), 0.0f, 1.0f);
        const float fy = std::clamp(y - static_cast<float>(y0), 0.0f, 1.0f);
        std::array<float, 2> d{};
        for (int c = 0; c < 2; ++c) {
            const float bottom = field.at(x0, y0)[2 + c] * (1 - fx) + field.at(x1, y0)[2 + c] * fx;
            const float top = field.at(x0, y1)[2 + c] * (1 - fx) + field.at(x1, y1)[2 + c] * fx;
            d[static_cast<size_t>(c)] = bottom * (1 - fy) + top * fy;
        }
        return d;
    };
    // The shift the wrapper must apply at uv.
    const auto expectedShift = [&](float u, float v) {
        std::array<float, 2> sum{};
        for (int k = 0; k <= 8; ++k) {
            const float a = 2.39996f * static_cast<float>(k);
            const float r = k == 0 ? 0.0f : 0.04f * std::sqrt(static_cast<float>(k) / 8.0f);
            const float w = k == 0 ? 2.0f : 1.0f;
            const auto d = displacement(u + std::cos(a) * r * kH / kW, v + std::sin(a) * r);
            sum[0] += w * d[0];
            sum[1] += w * d[1];
        }
        float dx = sum[0] / 10.0f, dy = sum[1] / 10.0f;
        const float length = std::hypot(dx, dy);
        const float limit = length > 0.02f ? 0.02f / length : 1.0f;
        const float t = std::clamp((length - 0.0015f) / (0.005f - 0.0015f), 0.0f, 1.0f);
        const float gate = t * t * (3.0f - 2.0f * t);
        return std::array<float, 2>{dx * limit * gate * kInertia, dy * limit * gate * kInertia};
    };

    // Every other small-output pixel; the large output at the same uv. Sums
    // of squares: the root-mean-square error over the picture against the
    // root-mean-square shift.
    double shiftSquares = 0.0, smallSquares = 0.0, largeSquares = 0.0;
    float smallWorst = 0.0f, largeWorst = 0.0f;
    for (int y = 1; y < kH; y += 2)
        for (int x = 1; x < kW; x += 2) {
            const float u = (x + 0.5f) / kW, v = (y + 0.5f) / kH;
            const auto expected = expectedShift(u, v);
            const float* s = smallShift.at(x, y);
            const auto l = largeShift.atUv(u, v);
            const float smallError = std::hypot(s[0] - expected[0], s[1] - expected[1]);
            const float largeError = std::hypot(l[0] - expected[0], l[1] - expected[1]);
            shiftSquares += expected[0] * expected[0] + expected[1] * expected[1];
            smallSquares += smallError * smallError;
            largeSquares += largeError * largeError;
            smallWorst = std::max(smallWorst, smallError);
            largeWorst = std::max(largeWorst, largeError);
        }
    const double shiftRms = std::sqrt(shiftSquares), smallRms = std::sqrt(smallSquares), largeRms = std::sqrt(largeSquares);
    std::printf("[ measured ] shift over the picture: rms %.5f uv; error / shift %.4f at %dx%d (worst %.6f uv), %.4f at "
                "%dx%d (worst %.6f uv)\n",
                shiftRms / std::sqrt(static_cast<double>((kW / 2) * (kH / 2))), smallRms / shiftRms, kW, kH, smallWorst,
                largeRms / shiftRms, kBigW, kBigH, largeWorst);
    EXPECT_GT(shiftRms, 0.0) << "the disc run left no displacement";
    EXPECT_LT(smallRms, 0.05 * shiftRms) << "the per-pixel taps";
    EXPECT_LT(largeRms, 0.05 * shiftRms) << "the low-pass made once per frame";
}

TEST_F(PhysicsTest, FirstTwoFramesAfterAResizeAreZero)
{
    const float speed = 0.3f;
    int frame = 0;
    for (; frame < 10; ++frame)
        ASSERT_TRUE(discFrame(frame, speed));
    ASSERT_GT(host.read().maxAbs(0), 0.01f) << "the moving disc should have a velocity before the resize";

    std::string error;
    ASSERT_TRUE(host.resize(240, 240, error)) << error; // a new aspect: a new field height
    for (int after = 1; after <= 3; ++after, ++frame) {
        ASSERT_TRUE(discFrame(frame, speed));
        const FloatImage image = host.read();
        const float largest = std::max({image.maxAbs(0), image.maxAbs(1), image.maxAbs(2), image.maxAbs(3)});
        if (after <= 2)
            EXPECT_EQ(largest, 0.0f) << "frame " << after << " after the resize";
        else
            EXPECT_GT(largest, 0.0f) << "the third frame after the resize is warm";
    }
}

TEST_F(PhysicsTest, FrameStepFollowsTheHostClockWithinItsLimits)
{
    ASSERT_TRUE(host.set("Probe", static_cast<float>(Probe::Clocks)));
    struct Case {
        const char* name;
        double advance; // host seconds since the previous frame
        float step;     // expected frameStep
    };
    const Case cases[] = {
        {"first frame", 0.0, 1.0f / 60.0f},
        {"30 fps", 1.0 / 30.0, 1.0f / 30.0f},
        {"a stalled host", 0.5, 1.0f / 15.0f},
        {"just past the limit", 0.07, 1.0f / 15.0f},
        {"a burst of frames", 0.001, 1.0f / 240.0f},
        {"time stands still", 0.0, 1.0f / 60.0f},
        {"time goes back", -0.25, 1.0f / 60.0f},
    };
    const hostkit::RGBAImage picture = discPicture(kWidth, kHeight, {{0.5f, 0.5f, kRadius}});
    double now = 10.0;
    for (const Case& c : cases) {
        now += c.advance;
        ASSERT_TRUE(host.frame(picture, now)) << c.name << ": " << host.problems();
        // The step is stored in single precision and written to a float target.
        EXPECT_NEAR(host.read().atUv(0.5f, 0.5f)[3], c.step, 1e-6f) << c.name;
    }
}

} // namespace
} // namespace vesktest
