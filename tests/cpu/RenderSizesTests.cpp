/*
 * Table-driven checks of the render sizing rules: the scale factor for each option, the field size
 * from a stored aspect, the scaled render size with its 16-pixel floor, the stab size taken from
 * the hardware size, the full-HD-area budget and the pre-pass size. Each test walks a table of
 * cases under SCOPED_TRACE, so a failing row names its inputs, and the PrintTo overload in fx
 * prints Size values as w x h. The render and stab tests feed renderScaleFactor into renderSize
 * and stabSize as one chain.
 */
#include "framework/RenderSizes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace fx {
// Lets failures print sizes as "w x h".
void PrintTo(Size size, std::ostream* out) { *out << size.width << " x " << size.height; }
} // namespace fx

namespace {

using fx::Size;

// A quiet NaN shared by the render, budget and pre-size checks; each function under test maps it
// to its smallest size instead of passing it on.
const float nan = std::numeric_limits<float>::quiet_NaN();

TEST(RenderScaleFactor, OptionsAndAutoRule)
{
    struct Case {
        int option;
        int width, height;
        float factor;
    };
    // The auto rule as these rows pin it: s = sqrt(3840 * 2160 / (w * h)) is the factor only when
    // it is below 0.92, and otherwise the factor is 1.0. At 4170 x 2349, s is about 0.9202 and
    // gives 1.0; at 4176 x 2349, s is about 0.9195, so s itself is expected. Tiny, empty and
    // negative sizes all give 1.0.
    const Case cases[] = {
        {fx::renderScaleAuto, 1920, 1080, 1.0f},
        {fx::renderScaleAuto, 4096, 2160, 1.0f}, // s is about 0.97: not below 0.92
        {fx::renderScaleAuto, 7680, 4320, 0.5f},
        {fx::renderScaleAuto, 4170, 2349, 1.0f}, // s just above 0.92
        {fx::renderScaleAuto, 4176, 2349, static_cast<float>(std::sqrt(8294400.0 / (4176.0 * 2349.0)))},
        {fx::renderScaleAuto, 1, 1, 1.0f},
        {fx::renderScaleAuto, 0, 0, 1.0f},
        {fx::renderScaleAuto, -7680, -4320, 1.0f},
        {fx::renderScaleFull, 7680, 4320, 1.0f},
        {fx::renderScale75, 1920, 1080, 0.75f},
        {fx::renderScale50, 20, 20, 0.5f},
        {4, 7680, 4320, 0.5f}, // unknown indices behave as "Auto"
        {-1, 1920, 1080, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << c.option << " at " << c.width << " x " << c.height);
        EXPECT_FLOAT_EQ(fx::renderScaleFactor(c.option, c.width, c.height), c.factor);
    }
}

TEST(RenderSizes, FieldSizeFollowsStoredAspect)
{
    struct Case {
        int storedWidth, storedHeight;
        int fieldHeight;
    };
    // The field is 480 wide in every row, and its height keeps the stored aspect: 480 * 1080 /
    // 1920 = 270, 480 * 1920 / 1080 = 853.3 becomes 853, and 480 * 100 / 4000 = 12 is raised to
    // 16. For -20 x 10 the width counts as 1, so the height is 480 * 10 = 4800.
    const Case cases[] = {
        {1920, 1080, 270},
        {1080, 1920, 853},
        {1, 1, 480},
        {4000, 100, 16},  // 12 raised to the minimum
        {960, 541, 271},  // 270.5: halves round away from zero
        {0, 0, 480},      // degenerate sides count as 1
        {-20, 10, 4800},
        {1, 1000000, 16376}, // absurd aspect: capped, no overflow, room for the gradient's margins
        {1, 333, 16376},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.storedWidth << " x " << c.storedHeight);
        EXPECT_EQ(fx::fieldHeightFor(c.storedWidth, c.storedHeight), c.fieldHeight);
        EXPECT_EQ(fx::fieldSize(c.storedWidth, c.storedHeight), (Size{480, c.fieldHeight}));
    }
}

TEST(RenderSizes, RenderSizeScalesOutputWithMinimum)
{
    struct Case {
        int option;
        int width, height;
        Size render;
    };
    // Each side is scaled, rounded and clamped to 16..16384: 1920 * 0.75 = 1440, 20 * 0.5 = 10
    // becomes 16, and a 100000 width is cut to 16384 while the height keeps its 20. Auto at 7680 x
    // 4320 uses 0.5, which gives 3840 x 2160.
    const Case cases[] = {
        {fx::renderScale75, 1920, 1080, {1440, 810}},
        {fx::renderScale50, 20, 20, {16, 16}}, // not 10 x 10
        {fx::renderScale50, 1920, 1080, {960, 540}},
        {fx::renderScaleAuto, 1920, 1080, {1920, 1080}},
        {fx::renderScaleAuto, 7680, 4320, {3840, 2160}},
        {fx::renderScale50, 33, 35, {17, 18}}, // 16.5 and 17.5 round away from zero
        {fx::renderScaleFull, 0, -5, {16, 16}},
        {fx::renderScaleFull, 100000, 20, {16384, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << c.option << " at " << c.width << " x " << c.height);
        const float scale = fx::renderScaleFactor(c.option, c.width, c.height);
        EXPECT_EQ(fx::renderSize(c.width, c.height, scale), c.render);
    }
    // This case sits outside the table because no option yields NaN; a NaN scale falls to the 16 x
    // 16 floor.
    EXPECT_EQ(fx::renderSize(1920, 1080, nan), (Size{16, 16}));
}

TEST(RenderSizes, StabSizeIsHardwareSizeCappedWhileScaled)
{
    struct Case {
        unsigned int hardwareWidth, hardwareHeight;
        float scale;
        Size render;
        Size stab;
    };
    // At a scale of 0.999 or more, the stab is the hardware size clamped to 1..16384 and the
    // render size is ignored. Below that, each side is the smaller of hardware and render, so 800
    // x 2048 hardware with a 960 x 540 render gives 800 x 540.
    const Case cases[] = {
        {2048, 2048, 1.0f, {1920, 1080}, {2048, 2048}}, // the hardware size, not the image size
        {2048, 2048, 0.5f, {960, 540}, {960, 540}},
        {800, 2048, 0.5f, {960, 540}, {800, 540}},
        {2048, 2048, 0.9995f, {1919, 1079}, {2048, 2048}}, // at 0.999 and above: not scaling
        {0, 0, 1.0f, {1920, 1080}, {1, 1}},
        {4000000000u, 7, 1.0f, {1920, 1080}, {16384, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hardware " << c.hardwareWidth << " x " << c.hardwareHeight
                                        << " scale " << c.scale);
        EXPECT_EQ(fx::stabSize(c.hardwareWidth, c.hardwareHeight, c.scale, c.render), c.stab);
    }
    // The pipeline's own chain for "50%" at 1920 x 1080.
    const float scale = fx::renderScaleFactor(fx::renderScale50, 1920, 1080);
    // For 50% the factor is 0.5 and the render is 960 x 540, so the 2048 x 2048 hardware size is
    // capped to 960 x 540.
    EXPECT_EQ(fx::stabSize(2048, 2048, scale, fx::renderSize(1920, 1080, scale)), (Size{960, 540}));
}

TEST(RenderSizes, BudgetedSizeKeepsAtMostFullHdArea)
{
    struct Case {
        int width, height;
        float scale;
        Size size;
    };
    // The budget is 1920 * 1080 = 2073600 pixels. For 3000 x 2000 at scale 1, f = sqrt(2073600 /
    // 6000000) ≈ 0.588, which gives 1763.6 x 1175.8, cut to 1763 x 1175. A 1e30 scale drives both
    // sides to the same cap, so the square shrinks to sqrt(2073600) = 1440. No row goes below 8 x
    // 8.
    const Case cases[] = {
        {3840, 2160, 0.5f, {1920, 1080}}, // exactly the budget: no reduction
        {3840, 2160, 1.0f, {1920, 1080}}, // f = 0.5
        {1280, 720, 1.0f, {1280, 720}},
        {2560, 1440, 1.0f, {1920, 1080}},
        {7680, 4320, 1.0f, {1920, 1080}},
        {3000, 2000, 1.0f, {1763, 1175}}, // truncated, not rounded (1763.6, 1175.8)
        {10, 10, 0.1f, {8, 8}},
        {0, 0, 1.0f, {8, 8}},
        {1920, 1080, nan, {8, 8}},
        {1920, 1080, 1e30f, {1440, 1440}}, // absurd scale: capped sides, then into the budget
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " scale " << c.scale);
        EXPECT_EQ(fx::budgetedSize(c.width, c.height, c.scale), c.size);
    }
}

TEST(RenderSizes, PreSizeRule)
{
    struct Case {
        Size render;
        float preScale;
        int budget;
        Size fixed;
        Size pre;
    };
    // The rows show the order: the render size times preScale, raised to at least 720 high but not
    // past the render, then fitted into the pixel budget, whose least value is 4096. With a budget
    // of 100 on 1280 x 720, f = sqrt(4096 / 921600) ≈ 0.0667, which gives 85.3 x 48 and then 85 x
    // 48. A fixed size is used only when both of its sides are positive.
    const Case cases[] = {
        {{1920, 1080}, 0.5f, fx::defaultPrePixelBudget, {}, {1280, 720}}, // at least 720 high
        {{1280, 720}, 0.5f, fx::defaultPrePixelBudget, {}, {1280, 720}},  // small renders: full size
        {{3840, 2160}, 0.5f, fx::defaultPrePixelBudget, {}, {1357, 763}}, // 1920 x 1080 into the budget
        {{1920, 1080}, 1.0f, fx::defaultPrePixelBudget, {}, {1357, 763}},
        {{640, 360}, 2.0f, fx::defaultPrePixelBudget, {}, {1280, 720}},
        {{1280, 720}, 1.0f, 100, {}, {85, 48}}, // budget raised to 4096
        {{16, 16}, 0.5f, fx::defaultPrePixelBudget, {}, {16, 16}},
        {{1920, 1080}, 0.5f, fx::defaultPrePixelBudget, {64, 32}, {64, 32}}, // a fixed size wins
        {{1920, 1080}, 0.5f, fx::defaultPrePixelBudget, {0, 32}, {1280, 720}},
        {{1920, 1080}, nan, fx::defaultPrePixelBudget, {}, {8, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "render " << c.render.width << " x " << c.render.height << " preScale "
                                        << c.preScale << " budget " << c.budget);
        EXPECT_EQ(fx::preSize(c.render, c.preScale, c.budget, c.fixed), c.pre);
    }
}

} // namespace
