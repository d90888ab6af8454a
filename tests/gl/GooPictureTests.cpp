// The slime picture VeskGoo draws over the walking performer clip, through
// plugMain into an RGBA8 output as a host would see it.

#include "FrameworkTestSupport.h"
#include "GLFixture.h"
#include "ModuleTestSupport.h"
#include "testinput/TestInput.h"
#include "programs/kit/InputTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using fwtest::Driver;
using fwtest::Pixel;

constexpr int kW = 320;
constexpr int kH = 180;
constexpr double kFps = 24.0;
constexpr double kStart = 2.0; // well inside the frame, mid-stride

struct Setting {
    const char* name;
    const char* label;
    float value;
};

struct Render {
    hostkit::RGBAImage input; // the last frame's input
    fwtest::FloatImage output;
};

// VeskGoo with its shader clock on the host time, so every run draws the
// same slime. The clock source is read once per loaded module, hence a
// private copy loaded after the variable is set; kept for the whole run.
const hostkit::Module& demoClockGoo()
{
    static vesktest::FreshModule* module = [] {
        setenv("FX_DEMO_CLOCK", "1", 1);
        return new vesktest::FreshModule(VESK_GOO_MODULE_PATH);
    }();
    return **module;
}

// The last of `frames` clip frames rendered with the given settings.
Render renderClip(const std::vector<Setting>& settings, int frames = 3, bool transparentInput = false)
{
    Render result;
    std::string error;
    Driver host(demoClockGoo(), Driver::Format::RGBA8);
    EXPECT_TRUE(host.start(kW, kH, error)) << error;
    for (const Setting& s : settings) {
        EXPECT_TRUE(s.label ? host.setOption(s.name, s.label) : host.set(s.name, s.value)) << s.name;
    }
    const testinput::PerformerClip clip;
    hostkit::InputTexture input;
    for (int f = 0; f < frames; ++f) {
        const double seconds = kStart + f / kFps;
        result.input = hostkit::RGBAImage(kW, kH);
        if (!transparentInput)
            result.input.pixels = clip.frame(kW, kH, seconds);
        EXPECT_TRUE(input.upload(result.input, error)) << error;
        EXPECT_TRUE(host.frame({input.descriptor()}, seconds).succeeded());
        EXPECT_EQ(host.stateChanges(), "");
        EXPECT_EQ(host.glErrors(), "");
    }
    result.output = host.read();
    input.release();
    host.stop();
    EXPECT_TRUE(vesktest::glOk());
    return result;
}

struct Box {
    int x0 = kW, y0 = kH, x1 = -1, y1 = -1; // inclusive, rows bottom-up
};

Box opaqueBox(const hostkit::RGBAImage& image)
{
    Box box;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y)[3] > 0) {
                box.x0 = std::min(box.x0, x);
                box.x1 = std::max(box.x1, x);
                box.y0 = std::min(box.y0, y);
                box.y1 = std::max(box.y1, y);
            }
    return box;
}

// Slime pixels: solidly covered in the output where the input is empty.
std::vector<Pixel> slimePixels(const Render& r)
{
    std::vector<Pixel> pixels;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Pixel p = r.output.at(x, y);
            if (r.input.at(x, y)[3] == 0 && p[3] > 0.5f)
                pixels.push_back(p);
        }
    return pixels;
}

// Mean straight colour of the slime as chromaticity (r, g, b summing to 1).
std::array<float, 3> slimeChromaticity(const std::vector<Pixel>& pixels)
{
    std::array<double, 3> sum{};
    for (const Pixel& p : pixels)
        for (size_t c = 0; c < 3; ++c)
            sum[c] += p[c] / p[3];
    const double total = sum[0] + sum[1] + sum[2] + 1e-9;
    return {static_cast<float>(sum[0] / total), static_cast<float>(sum[1] / total),
            static_cast<float>(sum[2] / total)};
}

// The lowest row (bottom-up) holding solid coverage, or kH when none.
int lowestCoveredRow(const fwtest::FloatImage& image)
{
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (image.at(x, y)[3] > 0.5f)
                return y;
    return kH;
}

void saveOnFailure(const std::string& name, const Render& r)
{
    if (testing::Test::HasFailure())
        fwtest::saveImage(name, r.output);
}

TEST(Slime, DefaultSlimeClingsToThePerformerAndHangsDrips)
{
    const Render r = renderClip({});
    const Box body = opaqueBox(r.input);
    ASSERT_LT(body.x0, body.x1);

    // Transparent far from the performer: the wide blur reaches about 7
    // pixels, the swing and the longest drips a few tens more.
    constexpr int kReach = 48;
    int farCovered = 0, premultipliedBroken = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Pixel p = r.output.at(x, y);
            const bool far = x < body.x0 - kReach || x > body.x1 + kReach || y < body.y0 - kReach ||
                             y > body.y1 + kReach;
            if (far && p[3] > 0.0f)
                ++farCovered;
            // Exact in bytes: safe premultiplied output never exceeds alpha.
            if (std::max({p[0], p[1], p[2]}) > p[3])
                ++premultipliedBroken;
        }
    EXPECT_EQ(farCovered, 0);
    EXPECT_EQ(premultipliedBroken, 0);

    const std::vector<Pixel> slime = slimePixels(r);
    EXPECT_GT(slime.size(), 300u) << "slime covers the outline outside the body";
    const std::array<float, 3> chroma = slimeChromaticity(slime);
    // Purple base 0x7a2bd6: blue leads, red second, green least.
    EXPECT_GT(chroma[2], chroma[0]);
    EXPECT_GT(chroma[0], chroma[1]);

    // Drips hang below the feet; without "Drips" only the band does.
    const Render dry = renderClip({{"Drips", nullptr, 0.0f}});
    const int feet = body.y0;
    EXPECT_LT(lowestCoveredRow(r.output), feet - 4) << "feet at row " << feet;
    const auto coveredBelowFeet = [&](const fwtest::FloatImage& image) {
        int count = 0;
        for (int y = 0; y < feet - 2; ++y)
            for (int x = 0; x < kW; ++x)
                count += image.at(x, y)[3] > 0.5f ? 1 : 0;
        return count;
    };
    EXPECT_GT(coveredBelowFeet(r.output), coveredBelowFeet(dry.output))
        << "drips add coverage below the feet";
    saveOnFailure("slime_default.png", r);
    if (HasFailure())
        fwtest::saveImage("slime_no_drips.png", dry.output);
}

TEST(Slime, BodyDimBlackensThePersonButKeepsItOpaque)
{
    const Render plain = renderClip({}, 2);
    const Render dim = renderClip({{"Body_Dim", nullptr, 1.0f}}, 2);
    // 2/255: the stabilised copy and the blend round once each in 8 bits.
    constexpr float kByte = 2.0f / 255.0f;
    int body = 0, bare = 0, transparent = 0, notBlack = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const std::uint8_t* in = dim.input.at(x, y);
            if (in[3] != 255)
                continue;
            ++body;
            const Pixel d = dim.output.at(x, y);
            if (d[3] < 1.0f - kByte)
                ++transparent;
            // Where the undimmed output is the input itself, no slime lies
            // over the person there: the dimmed person must be black.
            const Pixel p = plain.output.at(x, y);
            bool isInput = true;
            for (size_t c = 0; c < 3; ++c)
                isInput = isInput && std::fabs(p[c] - in[c] / 255.0f) <= kByte;
            if (!isInput)
                continue;
            ++bare;
            if (std::max({d[0], d[1], d[2]}) > kByte)
                ++notBlack;
        }
    EXPECT_GT(body, 1000);
    EXPECT_GT(bare, 200) << "enough of the person is not under slime";
    EXPECT_EQ(transparent, 0);
    // A pixel where the slime's soft rim happens to leave the colour within
    // rounding of the input counts as bare without being so: allow 1 %.
    EXPECT_LE(notBlack, bare / 100);
    saveOnFailure("slime_body_dim.png", dim);
}

TEST(Slime, EachPaletteColoursTheSlimeAfterItsBaseColour)
{
    struct Palette {
        const char* label;
        std::array<float, 3> base; // 0xRRGGBB of the base colour
    };
    const std::vector<Palette> palettes = {
        {"Purple", {0x7a / 255.0f, 0x2b / 255.0f, 0xd6 / 255.0f}},
        {"Green", {0x2f / 255.0f, 0xbf / 255.0f, 0x2a / 255.0f}},
        {"Black Oil", {0x14 / 255.0f, 0x14 / 255.0f, 0x14 / 255.0f}},
        {"Pink Chrome", {0xe0 / 255.0f, 0x30 / 255.0f, 0x7a / 255.0f}},
        {"Blood", {0x9a / 255.0f, 0x00 / 255.0f, 0x08 / 255.0f}},
    };
    const auto chromaOf = [](const std::array<float, 3>& c) {
        const float sum = c[0] + c[1] + c[2];
        return std::array<float, 3>{c[0] / sum, c[1] / sum, c[2] / sum};
    };
    std::vector<float> brightness;
    for (size_t i = 0; i < palettes.size(); ++i) {
        SCOPED_TRACE(palettes[i].label);
        const Render r = renderClip({{"Palette", palettes[i].label, 0.0f}}, 2);
        const std::vector<Pixel> slime = slimePixels(r);
        ASSERT_GT(slime.size(), 300u);
        // The slime's mean chromaticity lies nearest to its own palette's
        // base: highlights and sheen shift it, but not as far as another base.
        const std::array<float, 3> chroma = slimeChromaticity(slime);
        size_t nearest = 0;
        float best = 1e9f;
        for (size_t j = 0; j < palettes.size(); ++j) {
            const std::array<float, 3> b = chromaOf(palettes[j].base);
            const float d = std::hypot(chroma[0] - b[0], chroma[1] - b[1], chroma[2] - b[2]);
            if (d < best) {
                best = d;
                nearest = j;
            }
        }
        EXPECT_EQ(palettes[nearest].label, std::string(palettes[i].label))
            << "chromaticity " << chroma[0] << " " << chroma[1] << " " << chroma[2];
        double sum = 0.0;
        for (const Pixel& p : slime)
            sum += std::max({p[0], p[1], p[2]}) / p[3];
        brightness.push_back(static_cast<float>(sum / static_cast<double>(slime.size())));
        saveOnFailure(std::string("slime_palette_") + std::to_string(i) + ".png", r);
    }
    // Black oil is grey, so chromaticity alone cannot tell it from a pale
    // slime; it is also by far the darkest.
    ASSERT_EQ(brightness.size(), palettes.size());
    for (size_t i = 0; i < brightness.size(); ++i) {
        if (i != 2) {
            EXPECT_LT(brightness[2], 0.6f * brightness[i]) << palettes[i].label;
        }
    }
}

TEST(Slime, TransparentInputUnderPersonScopeGivesTransparentBlack)
{
    const Render r = renderClip({}, 2, true);
    int lit = 0;
    for (float v : r.output.values)
        lit += v != 0.0f ? 1 : 0;
    EXPECT_EQ(lit, 0);
    saveOnFailure("slime_transparent.png", r);
}

// The slime shades only the tiles where it can draw; a tile is judged by
// the band around the person and by the input itself. Specks too small to
// raise the band (one pixel, or faint) are still the person there and must
// show through, each in a tile of its own.
TEST(Slime, SpecksTooSmallForTheBandStillShow)
{
    struct Speck {
        int x, y, side;
        std::uint8_t alpha;
    };
    const Speck specks[] = {{40, 30, 1, 255}, {200, 120, 1, 255}, {280, 40, 3, 26}};
    std::string error;
    Driver host(demoClockGoo(), Driver::Format::RGBA8);
    ASSERT_TRUE(host.start(kW, kH, error)) << error;
    hostkit::RGBAImage picture(kW, kH);
    for (const Speck& s : specks)
        for (int y = s.y; y < s.y + s.side; ++y)
            for (int x = s.x; x < s.x + s.side; ++x) {
                // Premultiplied orange.
                std::uint8_t* p = picture.at(x, y);
                p[0] = static_cast<std::uint8_t>(s.alpha * 0.9f);
                p[1] = static_cast<std::uint8_t>(s.alpha * 0.5f);
                p[2] = static_cast<std::uint8_t>(s.alpha * 0.2f);
                p[3] = s.alpha;
            }
    hostkit::InputTexture input;
    ASSERT_TRUE(input.upload(picture, error)) << error;
    for (int f = 0; f < 3; ++f) {
        ASSERT_TRUE(host.frame({input.descriptor()}, kStart + f / kFps).succeeded());
        EXPECT_EQ(host.stateChanges(), "");
        EXPECT_EQ(host.glErrors(), "");
    }
    const fwtest::FloatImage output = host.read();
    for (const Speck& s : specks) {
        SCOPED_TRACE("speck at " + std::to_string(s.x) + "," + std::to_string(s.y));
        EXPECT_GT(output.at(s.x, s.y)[3], 0.5f * s.alpha / 255.0f);
    }
    input.release();
    host.stop();
    EXPECT_TRUE(vesktest::glOk());
}

} // namespace
