// Golden read-backs: a few frames of VeskGoo, the probe module and the memory
// module through plugMain at fixed host times, compared byte for byte with
// hashes recorded in tests/data/golden-frames.txt. They guard rearrangements
// of the frame pipeline that must not change a single output bit. The
// modules are private copies loaded with FX_DEMO_CLOCK set, so the effects'
// animation clock is the host time too and not the wall clock.
//
// On a mismatch the test writes the actual frame (PNG, clamped) and, when a
// matching run left its raw frame behind in the output folder, the
// difference to it; the lines to paste into the golden file after a change
// that is meant to alter the pictures go to golden-frames.actual.txt there.

#include "FrameworkTestSupport.h"
#include "GLFixture.h"
#include "ModuleTestSupport.h"
#include "tests/ScopedEnvironment.h"
#include "programs/kit/InputTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using fwtest::Driver;

struct Setting {
    const char* name;
    const char* label; // option label, or null for a range value
    float value;
};

enum class Which { Goo, Probe, Memory };

struct GoldenCase {
    const char* name;
    Which module;
    int width, height;           // output
    int inputWidth, inputHeight; // input picture
    int frames;
    std::vector<Setting> settings;
    // A text parameter whose text is part of the record, or null.
    const char* textParam = nullptr;
    // From this frame on the input is two thirds of its size, or -1.
    int shrinkInputFrom = -1;
    // How fast the disc moves, 1 the usual pace.
    float pace = 1.0f;
    // An opaque grey ramp behind the disc instead of transparency.
    bool opaque = false;
    // Where the disc starts, in parts of the picture's width and height.
    float startX = 0.35f, startY = 0.5f;
};

// Each case runs a different set of stages: the plain frame, the scaled
// target and blit, motion and reveal, debris in place of the blit, the
// inertia low-pass of outputs above four million pixels, and the echo, pre
// and memory passes.
const std::vector<GoldenCase> kCases = {
    {"goo-defaults", Which::Goo, 96, 54, 96, 54, 4, {}},
    {"goo-scale50", Which::Goo, 96, 54, 96, 54, 4, {{"Render_Scale", "50%", 0}}},
    {"goo-motion", Which::Goo, 96, 54, 96, 54, 4, {{"Motion_Mode", "Motion", 0}}},
    {"goo-debris-sparks", Which::Goo, 96, 54, 96, 54, 4, {{"Material", "Sparks", 0}, {"Debris", nullptr, 1.0f}}},
    {"goo-debris-water-scale50",
     Which::Goo,
     96,
     54,
     96,
     54,
     3,
     {{"Material", "Water", 0}, {"Debris", nullptr, 1.0f}, {"Render_Scale", "50%", 0}}},
    {"probe-field", Which::Probe, 96, 54, 96, 54, 4, {{"Probe", nullptr, 0.0f}}},
    {"probe-physics", Which::Probe, 96, 54, 96, 54, 4, {{"Probe", nullptr, 1.0f}}},
    {"probe-motion", Which::Probe, 96, 54, 96, 54, 4, {{"Probe", nullptr, 2.0f}}},
    {"probe-reveal", Which::Probe, 96, 54, 96, 54, 4, {{"Probe", nullptr, 3.0f}, {"Motion_Mode", "Motion", 0}}},
    // A smaller input makes the stabiliser's targets again while the reveal
    // trail goes on: both start their history over.
    {"probe-reveal-input-shrinks",
     Which::Probe,
     96,
     54,
     96,
     54,
     6,
     {{"Probe", nullptr, 3.0f}, {"Motion_Mode", "Motion", 0}},
     nullptr,
     3},
    {"probe-clocks-scale50", Which::Probe, 96, 54, 96, 54, 3, {{"Probe", nullptr, 4.0f}, {"Render_Scale", "50%", 0}}},
    {"probe-source-fullframe",
     Which::Probe,
     96,
     54,
     96,
     54,
     3,
     {{"Probe", nullptr, 5.0f}, {"Scope", "Full Frame", 0}, {"Mask_Source", "Luma Key", 0}}},
    // The probe reports the debris state of all pieces as text.
    {"probe-debris",
     Which::Probe,
     96,
     54,
     96,
     54,
     5,
     {{"Probe", nullptr, 5.0f}, {"Material", "Sparks", 0}, {"Debris", nullptr, 1.0f}},
     "Debris_State"},
    {"probe-inertia-large",
     Which::Probe,
     2048,
     2000,
     128,
     125,
     4,
     {{"Probe", nullptr, 7.0f}, {"Render_Scale", "Full", 0}}},
    {"memory-echoes", Which::Memory, 144, 16, 144, 16, 5, {{"Show", nullptr, 0.0f}}},
    {"memory-state", Which::Memory, 144, 16, 144, 16, 4, {{"Show", nullptr, 3.0f}}},
    {"memory-pre-scale50", Which::Memory, 144, 16, 144, 16, 3, {{"Show", nullptr, 5.0f}, {"Render_Scale", "50%", 0}}},
    {"memory-precell", Which::Memory, 144, 16, 144, 16, 2, {{"Show", nullptr, 4.0f}}},

    // The edges of where the slime can reach: the strongest swing behind a
    // fast disc, the longest drips in every column, the thickest band, drips
    // at half scale on an odd size, the "Auto" scale of the smallest output
    // that takes it, and a keyed opaque picture whose whole frame is input.
    {"goo-inertia2-fast", Which::Goo, 96, 54, 96, 54, 5, {{"Inertia", nullptr, 2.0f}}, nullptr, -1, 3.0f},
    {"goo-drips-full", Which::Goo, 96, 54, 96, 54, 4, {{"Drips", nullptr, 1.0f}, {"Drip_Length", nullptr, 1.0f}}},
    {"goo-thickness1", Which::Goo, 96, 54, 96, 54, 3, {{"Thickness", nullptr, 1.0f}}},
    {"goo-volume3d", Which::Goo, 96, 54, 96, 54, 3, {{"Volume_3D", nullptr, 0.8f}}},
    {"goo-scale50-drips-odd",
     Which::Goo,
     150,
     86,
     150,
     86,
     4,
     {{"Render_Scale", "50%", 0}, {"Drips", nullptr, 1.0f}, {"Drip_Length", nullptr, 1.0f}},
     nullptr,
     -1,
     2.0f},
    // The band's reach grows with the output (the field is 480 wide), the
    // blocks of the person's tiles do not: here it goes well beyond them.
    {"goo-band-beyond-tiles", Which::Goo, 960, 540, 960, 540, 3, {}},
    // 4096 x 2393 is the first height at this width above the "Auto" limit.
    {"goo-auto-limit", Which::Goo, 4096, 2393, 128, 75, 2, {}},
    {"goo-luma-opaque",
     Which::Goo,
     96,
     54,
     96,
     54,
     3,
     {{"Mask_Source", "Luma Key", 0}},
     nullptr,
     -1,
     1.0f,
     true},
    // The physics where the body crosses the picture's edges: its window
    // reaches beyond them, so the split passes must too. Between them the
    // two discs cross all four edges.
    {"probe-physics-corner-low",
     Which::Probe,
     96,
     54,
     96,
     54,
     4,
     {{"Probe", nullptr, 1.0f}},
     nullptr,
     -1,
     2.0f,
     false,
     0.0f,
     0.05f},
    {"probe-physics-corner-high",
     Which::Probe,
     96,
     54,
     96,
     54,
     4,
     {{"Probe", nullptr, 1.0f}},
     nullptr,
     -1,
     2.0f,
     false,
     0.85f,
     1.0f},
};

// The disc over an opaque ramp whose luma runs from 0 to 0.2 across the
// picture, so the key cuts through it.
hostkit::RGBAImage opaqueDisc(int width, int height, float cx, float cy, float radius)
{
    hostkit::RGBAImage image = fwtest::discPicture(width, height, cx, cy, radius, {0.9f, 0.55f, 0.25f});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.at(x, y);
            if (p[3] != 0)
                continue;
            const auto grey = static_cast<std::uint8_t>(51 * x / std::max(1, width - 1));
            p[0] = p[1] = p[2] = grey;
            p[3] = 255;
        }
    return image;
}

// Private copies of the three modules, loaded with the host's clock driving
// the animation.
class GoldenModules {
public:
    GoldenModules()
    {
        demoClock.set("1");
        goo = std::make_unique<vesktest::FreshModule>(VESK_GOO_MODULE_PATH);
        probe = std::make_unique<vesktest::FreshModule>(VESK_PROBE_MODULE_PATH);
        memory = std::make_unique<vesktest::FreshModule>(VESK_MEMORY_MODULE_PATH);
    }

    hostkit::Module& operator()(Which which)
    {
        switch (which) {
        case Which::Goo:
            return **goo;
        case Which::Probe:
            return **probe;
        case Which::Memory:
            break;
        }
        return **memory;
    }

private:
    vesktest::ScopedEnvironment demoClock{"FX_DEMO_CLOCK"};
    std::unique_ptr<vesktest::FreshModule> goo, probe, memory;
};

std::uint64_t fnv1a(const void* data, size_t size)
{
    std::uint64_t hash = 14695981039346656037ull;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

// One frame's record: its hash and the sums of its channels, so a mismatch
// tells at once which channel moved and by how much.
std::string record(const std::string& caseName, int frame, const fwtest::FloatImage& image, const std::string& text)
{
    double sums[4] = {0.0, 0.0, 0.0, 0.0};
    for (size_t i = 0; i < image.values.size(); ++i)
        sums[i % 4] += static_cast<double>(image.values[i]);
    char line[256];
    std::snprintf(line, sizeof line, "%s %d %016" PRIx64 " %.9g %.9g %.9g %.9g", caseName.c_str(), frame,
                  fnv1a(image.values.data(), image.values.size() * sizeof(float)), sums[0], sums[1], sums[2],
                  sums[3]);
    std::string result = line;
    if (!text.empty()) {
        std::snprintf(line, sizeof line, " text %016" PRIx64, fnv1a(text.data(), text.size()));
        result += line;
    }
    return result;
}

// Case and frame -> the recorded line.
std::map<std::string, std::string> readGoldens()
{
    std::map<std::string, std::string> goldens;
    std::ifstream file(std::string(VESK_TEST_DATA_DIR) + "/golden-frames.txt");
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name, frame;
        fields >> name >> frame;
        goldens[name + " " + frame] = line;
    }
    return goldens;
}

// Small frames only: the large case's raw frame would be 65 MB.
constexpr size_t kKeptValues = 1u << 20;

std::string keptPath(const std::string& key) { return vesktest::outputPath("golden-" + key + ".good.f32"); }

void keepGood(const std::string& key, const fwtest::FloatImage& image)
{
    if (image.values.size() > kKeptValues)
        return;
    std::ofstream out(keptPath(key), std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.values.data()),
              static_cast<std::streamsize>(image.values.size() * sizeof(float)));
}

// Writes the actual frame and its difference to the last matching one, and
// describes the largest difference.
std::string explainMismatch(const std::string& key, const fwtest::FloatImage& actual)
{
    std::string what = "actual: " + fwtest::saveImage("golden-" + key + ".actual.png", actual);
    std::ifstream in(keptPath(key), std::ios::binary);
    if (!in || actual.values.size() > kKeptValues)
        return what + " (no earlier matching frame kept to compare with)";
    fwtest::FloatImage good = actual;
    in.read(reinterpret_cast<char*>(good.values.data()),
            static_cast<std::streamsize>(good.values.size() * sizeof(float)));
    if (!in)
        return what + " (the kept frame has another size)";
    float largest = 0.0f;
    size_t where = 0, differing = 0;
    for (size_t i = 0; i < good.values.size(); ++i) {
        const float a = actual.values[i], b = good.values[i];
        if (std::memcmp(&a, &b, sizeof a) == 0)
            continue;
        ++differing;
        const float d = std::fabs(a - b);
        if (!(d <= largest)) {
            largest = d;
            where = i;
        }
    }
    const size_t pixel = where / 4;
    what += "; difference: " + fwtest::saveImage("golden-" + key + ".diff.png", fwtest::difference(actual, good));
    what += "; " + std::to_string(differing) + " values differ, the largest by " + std::to_string(largest) +
            " at x " + std::to_string(pixel % static_cast<size_t>(actual.width)) + " y " +
            std::to_string(pixel / static_cast<size_t>(actual.width)) + " channel " + std::to_string(where % 4);
    return what;
}

TEST(GoldenFrames, EveryCaseReadsBackByteIdentical)
{
    const std::map<std::string, std::string> goldens = readGoldens();
    ASSERT_FALSE(goldens.empty()) << "no golden-frames.txt in " << VESK_TEST_DATA_DIR;
    std::ofstream actualLines(vesktest::outputPath("golden-frames.actual.txt"));
    std::string error;
    GoldenModules modules;

    for (const GoldenCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const hostkit::Module& module = modules(c.module);
        ASSERT_TRUE(module.loaded());
        Driver host(module, Driver::Format::RGBA32F);
        ASSERT_TRUE(host.start(c.width, c.height, error)) << error;
        for (const Setting& s : c.settings) {
            EXPECT_TRUE(s.label ? host.setOption(s.name, s.label) : host.set(s.name, s.value)) << s.name;
        }
        hostkit::InputTexture input;
        for (int f = 0; f < c.frames; ++f) {
            // A disc that moves and grows, so motion, physics and debris have
            // something to follow; fixed host times and beat phases.
            const bool shrunk = c.shrinkInputFrom >= 0 && f >= c.shrinkInputFrom;
            const int inputWidth = shrunk ? c.inputWidth * 2 / 3 : c.inputWidth;
            const int inputHeight = shrunk ? c.inputHeight * 2 / 3 : c.inputHeight;
            const float w = static_cast<float>(inputWidth);
            const float h = static_cast<float>(inputHeight);
            const float step = c.pace * static_cast<float>(f);
            const float cx = w * (c.startX + 0.06f * step), cy = h * (c.startY - 0.03f * step);
            const float radius = h * (0.25f + 0.02f * static_cast<float>(f));
            ASSERT_TRUE(input.upload(c.opaque ? opaqueDisc(inputWidth, inputHeight, cx, cy, radius)
                                              : fwtest::discPicture(inputWidth, inputHeight, cx, cy, radius,
                                                                    {0.9f, 0.55f, 0.25f}),
                                     error))
                << error;
            ASSERT_TRUE(host.frame({input.descriptor()}, 2.0 + f / 30.0, 0.3f * static_cast<float>(f)).succeeded());
            EXPECT_EQ(host.stateChanges(), "");
            EXPECT_EQ(host.glErrors(), "");

            const fwtest::FloatImage image = host.read();
            const std::string key = std::string(c.name) + " " + std::to_string(f);
            const std::string actual = record(c.name, f, image, c.textParam ? host.text(c.textParam) : "");
            actualLines << actual << "\n";
            const auto golden = goldens.find(key);
            const std::string fileKey = std::string(c.name) + "-f" + std::to_string(f);
            if (golden == goldens.end()) {
                ADD_FAILURE() << "no golden line for " << key << "; actual: " << actual;
            } else if (golden->second != actual) {
                ADD_FAILURE() << "frame " << f << " differs\n  golden: " << golden->second
                              << "\n  actual: " << actual << "\n  " << explainMismatch(fileKey, image);
            } else {
                keepGood(fileKey, image);
            }
        }
        input.release();
        host.stop();
    }
    EXPECT_TRUE(vesktest::glOk());
}

// The slime draws with a variant of its program on frames where the volume
// look and the motion reveal are off. Turning "Volume_3D" on for one frame
// in the middle of a run must show the look on that frame only: the frames
// around it read back the same as a run that never turned it on, and the
// frame itself the same as a run that always had it.
TEST(GoldenFrames, ProgramVariantFollowsTheParameterFrameByFrame)
{
    GoldenModules modules;
    std::string error;
    auto run = [&](const std::vector<float>& volumes) {
        std::vector<fwtest::FloatImage> frames;
        Driver host(modules(Which::Goo), Driver::Format::RGBA32F);
        EXPECT_TRUE(host.start(96, 54, error)) << error;
        hostkit::InputTexture input;
        for (size_t f = 0; f < volumes.size(); ++f) {
            EXPECT_TRUE(host.set("Volume_3D", volumes[f]));
            const float step = static_cast<float>(f);
            EXPECT_TRUE(input.upload(fwtest::discPicture(96, 54, 96.0f * (0.35f + 0.06f * step), 54.0f * 0.5f,
                                                         54.0f * 0.3f, {0.9f, 0.55f, 0.25f}),
                                     error))
                << error;
            EXPECT_TRUE(host.frame({input.descriptor()}, 2.0 + step / 30.0, 0.0f).succeeded());
            EXPECT_EQ(host.glErrors(), "");
            frames.push_back(host.read());
        }
        input.release();
        host.stop();
        return frames;
    };
    const auto never = run({0.0f, 0.0f, 0.0f, 0.0f});
    const auto always = run({0.8f, 0.8f, 0.8f, 0.8f});
    const auto once = run({0.0f, 0.0f, 0.8f, 0.0f});
    ASSERT_EQ(once.size(), 4u);
    EXPECT_TRUE(once[1].values == never[1].values);
    EXPECT_TRUE(once[2].values == always[2].values);
    EXPECT_FALSE(once[2].values == never[2].values) << "the look does not show at all";
    EXPECT_TRUE(once[3].values == never[3].values);
    EXPECT_TRUE(vesktest::glOk());
}

} // namespace
