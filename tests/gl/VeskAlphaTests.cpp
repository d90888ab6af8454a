// Vesk Alpha, the keyer, through plugMain as a host drives it: its identity
// and parameter table, each keying mode on small synthetic clips whose truth
// is known, "Learn", a size change, NaN texels, and every frame leaving the
// host's GL state as it was with no GL error.

#include "GLFixture.h"

#include "programs/kit/FrameDriver.h"
#include "programs/kit/InputTexture.h"
#include "programs/kit/Module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace ffgl;

namespace {

hostkit::Module& alphaModule()
{
    static hostkit::Module module;
    if (!module.loaded()) {
        std::string error;
        EXPECT_TRUE(module.load(VESK_ALPHA_MODULE_PATH, error)) << error;
    }
    return module;
}

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr double kFps = 30.0;

struct Rgb {
    float r, g, b;
};

// A float picture, RGBA, bottom row first, as the host kit uploads it.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<float> values;

    Picture(int w, int h) : width(w), height(h), values(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0.0f) {}
    float* at(int x, int y) { return &values[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4]; }
    void set(int x, int y, Rgb c, float a = 1.0f)
    {
        float* p = at(x, y);
        p[0] = c.r * a;
        p[1] = c.g * a;
        p[2] = c.b * a;
        p[3] = a;
    }
};

// A textured wall: smooth colour variation and a fine pattern, opaque.
Rgb wall(int x, int y)
{
    const float t1 = std::sin(0.7f * static_cast<float>(x)) * std::cos(0.5f * static_cast<float>(y));
    const float t2 = std::sin(0.23f * static_cast<float>(x + 2 * y));
    return {0.42f + 0.18f * t1, 0.5f + 0.12f * t2, 0.38f + 0.1f * t1 * t2};
}

// The performer: an ellipse of skin with a dark striped shirt.
struct Person {
    float cx = 32.0f, cy = 22.0f, rx = 9.0f, ry = 15.0f;
    // Coverage of the pixel (x, y): 1 inside, 0 outside, one pixel of edge.
    float coverage(int x, int y) const
    {
        const float dx = (static_cast<float>(x) + 0.5f - cx) / rx;
        const float dy = (static_cast<float>(y) + 0.5f - cy) / ry;
        const float d = (std::sqrt(dx * dx + dy * dy) - 1.0f) * std::min(rx, ry);
        return std::clamp(0.5f - d, 0.0f, 1.0f);
    }
    Rgb colour(int x, int y) const
    {
        if (static_cast<float>(y) < cy && (y / 3) % 2 == 0)
            return {0.12f, 0.14f, 0.45f};
        (void)x;
        return {0.86f, 0.58f, 0.46f};
    }
};

// Uniform noise in -1..1 from a counter, the same on every run.
float noiseAt(std::uint32_t n)
{
    n = (n << 13U) ^ n;
    n = n * (n * n * 15731U + 789221U) + 1376312589U;
    return static_cast<float>(n & 0x7fffffffU) / 1073741823.5f - 1.0f;
}

Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

struct Scene {
    bool withPerson = true;
    Person person;
    float gain = 1.0f;     // global brightness, as auto-exposure changes it
    float noise = 0.0f;    // amplitude of per-pixel camera noise
    bool shadow = false;   // a soft shadow on the wall beside the person
    int frame = 0;         // seeds the noise
};

Picture render(const Scene& s, int width = kWidth, int height = kHeight)
{
    Picture picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgb c = wall(x, y);
            if (s.shadow && x >= 44 && x < 60 && y < 20) {
                const float edge = std::min({static_cast<float>(x - 44), static_cast<float>(59 - x),
                                             static_cast<float>(19 - y)}) / 3.0f;
                const float dim = 1.0f - 0.3f * std::clamp(edge, 0.0f, 1.0f);
                c = {c.r * dim, c.g * dim, c.b * dim};
            }
            if (s.withPerson)
                c = mix(c, s.person.colour(x, y), s.person.coverage(x, y));
            const auto seed = static_cast<std::uint32_t>((s.frame * height + y) * width + x) * 3U;
            c = {std::clamp(c.r * s.gain + s.noise * noiseAt(seed), 0.0f, 1.0f),
                 std::clamp(c.g * s.gain + s.noise * noiseAt(seed + 1), 0.0f, 1.0f),
                 std::clamp(c.b * s.gain + s.noise * noiseAt(seed + 2), 0.0f, 1.0f)};
            picture.set(x, y, c);
        }
    return picture;
}

// One keyer instance with its own float input and RGBA32F output. Every
// frame must succeed and leave the host's GL state and error flag as found.
class AlphaHost {
public:
    AlphaHost() : driver(alphaModule()) {}
    ~AlphaHost() { stop(); }

    void start(int width = kWidth, int height = kHeight)
    {
        std::string error;
        ASSERT_TRUE(driver.start(width, height, error)) << error;
    }
    void stop()
    {
        driver.stop();
        input.release();
    }
    void set(const std::string& name, float value) { ASSERT_TRUE(driver.set(name, value)) << name; }
    void option(const std::string& name, const std::string& label)
    {
        ASSERT_TRUE(driver.setOption(name, label)) << name << " " << label;
    }

    void frame(const Picture& picture, bool expectSuccess = true)
    {
        std::string error;
        ASSERT_TRUE(input.uploadFloat(picture.width, picture.height, picture.values,
                                      hostkit::InputTexture::FloatFormat::RGBA32F, error))
            << error;
        const hostkit::Reply reply = driver.frame({input.descriptor()}, static_cast<double>(frames) / kFps);
        ++frames;
        EXPECT_EQ(reply.succeeded(), expectSuccess) << "frame " << frames;
        EXPECT_EQ(driver.stateChanges(), "") << "frame " << frames;
        EXPECT_EQ(driver.glErrors(), "") << "frame " << frames;
    }
    void frames_(const std::function<Picture(int)>& make, int count)
    {
        for (int k = 0; k < count; ++k)
            frame(make(k));
    }

    // The output, RGBA, bottom row first.
    std::vector<float> read() const { return driver.readFloat(); }
    void resize(int width, int height)
    {
        std::string error;
        EXPECT_TRUE(driver.resize(width, height, error).succeeded()) << error;
    }

    hostkit::FrameDriver driver;
    hostkit::InputTexture input;
    int frames = 0;
};

// How well the output alpha matches the person's coverage: share of pixels
// on the right side of 0.5 (pixels on the edge itself not counted), and the
// mean absolute alpha error.
struct Agreement {
    double correct = 0.0;
    double meanError = 0.0;
};

Agreement agreement(const std::vector<float>& output, const Person& person, bool withPerson, int width = kWidth,
                    int height = kHeight)
{
    int counted = 0, right = 0;
    double error = 0.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float truth = withPerson ? person.coverage(x, y) : 0.0f;
            const float alpha = output[(static_cast<size_t>(y) * width + x) * 4 + 3];
            error += std::fabs(alpha - truth);
            if (truth > 0.0f && truth < 1.0f)
                continue;
            ++counted;
            right += (alpha > 0.5f) == (truth > 0.5f) ? 1 : 0;
        }
    return {static_cast<double>(right) / counted, error / (static_cast<double>(width) * height)};
}

bool allFinitePremultiplied(const std::vector<float>& output)
{
    for (size_t i = 0; i < output.size(); i += 4) {
        for (size_t c = 0; c < 4; ++c)
            if (!std::isfinite(output[i + c]))
                return false;
        const float a = output[i + 3];
        if (a < 0.0f || a > 1.0f || output[i] > a + 1e-5f || output[i + 1] > a + 1e-5f || output[i + 2] > a + 1e-5f)
            return false;
    }
    return true;
}

// The keyer's learning frames of the empty scene, then `count` frames of the scene.
void learnThenShow(AlphaHost& host, const std::function<Scene(int)>& scene, int count)
{
    for (int k = 0; k < 30; ++k) {
        Scene empty = scene(0);
        empty.withPerson = false;
        empty.gain = 1.0f;
        empty.shadow = false;
        empty.frame = k;
        host.frame(render(empty));
    }
    for (int k = 0; k < count; ++k) {
        Scene s = scene(k);
        s.frame = 100 + k;
        host.frame(render(s));
    }
}

// ---------------------------------------------------------------- identity

TEST(VeskAlphaModule, IdentityAndParameterTable)
{
    hostkit::Module& module = alphaModule();
    const PluginInfoRecord* info = module.info();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info->PluginUniqueID), 4), "VKAL");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info->PluginName), strnlen(reinterpret_cast<const char*>(info->PluginName), 16)),
              "Vesk Alpha");
    EXPECT_EQ(info->PluginType, 0u) << "an effect";
    EXPECT_EQ(module.capability(10).asUInt(), 1u) << "minimum inputs";
    EXPECT_EQ(module.capability(11).asUInt(), 1u) << "maximum inputs";

    struct Expected {
        const char* name;
        const char* display;
        FFUInt32 type;
        float defaultValue;
    };
    const Expected table[] = {
        {"Mode", "Mode", FF_TYPE_OPTION, 0.0f},
        {"View", "View", FF_TYPE_OPTION, 0.0f},
        {"Learn", "Learn", FF_TYPE_EVENT, 0.0f},
        {"Threshold", "Threshold", FF_TYPE_STANDARD, 0.5f},
        {"Shadows", "Shadows", FF_TYPE_STANDARD, 0.5f},
        {"Adapt", "Adapt", FF_TYPE_STANDARD, 0.5f},
        {"Key_Red", "Key Red", FF_TYPE_RED, 0.2f},
        {"Key_Green", "Key Green", FF_TYPE_GREEN, 0.65f},
        {"Key_Blue", "Key Blue", FF_TYPE_BLUE, 0.25f},
        {"Tolerance", "Tolerance", FF_TYPE_STANDARD, 0.3f},
        {"Softness", "Softness", FF_TYPE_STANDARD, 0.5f},
        {"Spill", "Spill", FF_TYPE_STANDARD, 1.0f},
        {"Luma_Min", "Luma Min", FF_TYPE_STANDARD, 0.08f},
        {"Luma_Max", "Luma Max", FF_TYPE_STANDARD, 0.2f},
        {"Choke", "Choke", FF_TYPE_STANDARD, 0.0f},
        {"Edge_Softness", "Edge Softness", FF_TYPE_STANDARD, 0.0f},
        {"Smoothing", "Smoothing", FF_TYPE_STANDARD, 0.5f},
    };
    const FFUInt32 count = module.parameterCount().asUInt();
    ASSERT_EQ(count, std::size(table)) << "only keyer parameters, none of the slime's common groups";
    const hostkit::Reply instance = module.instantiate(ViewportRecord{0, 0, kWidth, kHeight});
    ASSERT_FALSE(instance.failed());
    for (FFUInt32 i = 0; i < count; ++i) {
        const Expected& e = table[i];
        SCOPED_TRACE(e.name);
        const char* name = module.parameterName(i).asText();
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::string(name, strnlen(name, 16)), e.name);
        EXPECT_EQ(module.displayNameText(instance.asPointer(), i), e.display);
        EXPECT_EQ(module.parameterType(i).asUInt(), e.type);
        EXPECT_NEAR(module.parameterDefault(i).asFloat(), e.defaultValue, 1e-6f);
    }
    EXPECT_EQ(module.elementCount(0).asUInt(), 3u);
    EXPECT_STREQ(module.elementName(0, 1).asText(), "Chroma");
    EXPECT_EQ(module.elementCount(1).asUInt(), 3u);
    EXPECT_STREQ(module.elementName(1, 2).asText(), "Plate");
    EXPECT_EQ(module.deinstantiate(instance.asPointer()).raw, FF_SUCCESS);
    EXPECT_TRUE(vesktest::glOk());
}

// ---------------------------------------------------------------- difference key

TEST(VeskAlphaDifference, KeysThePersonAgainstTheLearnedPlate)
{
    struct Case {
        const char* what;
        std::function<Scene(int)> scene;
    };
    const Case cases[] = {
        {"clean", [](int) { return Scene{}; }},
        {"camera noise", [](int) {
             Scene s;
             s.noise = 0.03f;
             return s;
         }},
        {"auto-exposure step", [](int) {
             Scene s;
             s.gain = 1.35f;
             return s;
         }},
        {"darker exposure and noise", [](int) {
             Scene s;
             s.gain = 0.7f;
             s.noise = 0.02f;
             return s;
         }},
        {"slow light drift", [](int k) {
             Scene s;
             s.gain = 1.0f + 0.01f * static_cast<float>(k);
             return s;
         }},
        {"soft cast shadow", [](int) {
             Scene s;
             s.shadow = true;
             return s;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AlphaHost host;
        host.start();
        learnThenShow(host, c.scene, 12);
        const std::vector<float> out = host.read();
        const Agreement a = agreement(out, Person{}, true);
        EXPECT_GE(a.correct, 0.98) << "mean alpha error " << a.meanError;
        EXPECT_TRUE(allFinitePremultiplied(out));
        if (c.scene(0).shadow) {
            // The shadow itself stays background.
            float most = 0.0f;
            for (int y = 2; y < 18; ++y)
                for (int x = 46; x < 58; ++x)
                    most = std::max(most, out[(static_cast<size_t>(y) * kWidth + x) * 4 + 3]);
            EXPECT_LT(most, 0.5f) << "the shadow was keyed in";
        }
    }
}

TEST(VeskAlphaDifference, KeptColourIsTheInputPremultiplied)
{
    AlphaHost host;
    host.start();
    learnThenShow(host, [](int) { return Scene{}; }, 8);
    const std::vector<float> out = host.read();
    const Person person;
    // A pixel well inside the skin: its colour as given, alpha 1.
    const float* p = &out[(static_cast<size_t>(30) * kWidth + 32) * 4];
    const Rgb skin = person.colour(32, 30);
    EXPECT_NEAR(p[3], 1.0f, 0.02f);
    EXPECT_NEAR(p[0], skin.r, 0.02f);
    EXPECT_NEAR(p[1], skin.g, 0.02f);
    EXPECT_NEAR(p[2], skin.b, 0.02f);
    // A wall pixel far from the person: nothing.
    EXPECT_LT(out[(static_cast<size_t>(40) * kWidth + 5) * 4 + 3], 0.02f);
}

TEST(VeskAlphaDifference, AStillPersonIsNotEatenForSeconds)
{
    AlphaHost host;
    host.start();
    // Four seconds without moving, with camera noise.
    learnThenShow(host, [](int) {
        Scene s;
        s.noise = 0.02f;
        return s;
    }, 120);
    EXPECT_GE(agreement(host.read(), Person{}, true).correct, 0.97);
}

TEST(VeskAlphaDifference, AMovingPersonDoesNotSmear)
{
    AlphaHost host;
    host.start();
    learnThenShow(host, [](int) { return Scene{}; }, 6);
    // The person jumps 14 pixels right: the next frame has the matte there,
    // not a blend of where it was.
    Scene moved;
    moved.person.cx += 14.0f;
    moved.frame = 300;
    host.frame(render(moved));
    const std::vector<float> out = host.read();
    EXPECT_GE(agreement(out, moved.person, true).correct, 0.96);
    EXPECT_GT(out[(static_cast<size_t>(22) * kWidth + 46) * 4 + 3], 0.9f) << "new place";
    EXPECT_LT(out[(static_cast<size_t>(22) * kWidth + 25) * 4 + 3], 0.1f) << "old place";
}

TEST(VeskAlphaDifference, LearnTakesThePlateFromTheCurrentFrames)
{
    AlphaHost host;
    host.start();
    // Learned with the person standing there: the person is part of the plate.
    for (int k = 0; k < 30; ++k)
        host.frame(render(Scene{}));
    EXPECT_LT(agreement(host.read(), Person{}, true).correct, 0.9) << "the person should be in the plate";
    // The person steps out, "Learn" is pressed, the person steps back in.
    Scene empty;
    empty.withPerson = false;
    host.set("Learn", 1.0f);
    for (int k = 0; k < 30; ++k)
        host.frame(render(empty));
    for (int k = 0; k < 6; ++k)
        host.frame(render(Scene{}));
    EXPECT_GE(agreement(host.read(), Person{}, true).correct, 0.98);
}

TEST(VeskAlphaDifference, LearnBeforeAnyFrameIsHarmless)
{
    AlphaHost host;
    host.start();
    host.set("Learn", 1.0f);
    host.set("Learn", 0.0f);
    host.set("Learn", 1.0f);
    learnThenShow(host, [](int) { return Scene{}; }, 8);
    EXPECT_GE(agreement(host.read(), Person{}, true).correct, 0.98);
}

TEST(VeskAlphaDifference, ASizeChangeRelearnsCleanly)
{
    AlphaHost host;
    host.start();
    learnThenShow(host, [](int) { return Scene{}; }, 6);
    // A new output and input size: the old plate has no meaning there.
    constexpr int kNewWidth = 80;
    constexpr int kNewHeight = 40;
    host.resize(kNewWidth, kNewHeight);
    Person person;
    person.cx = 50.0f;
    person.cy = 20.0f;
    person.ry = 12.0f;
    Scene empty;
    empty.withPerson = false;
    host.frame(render(empty, kNewWidth, kNewHeight));
    EXPECT_TRUE(allFinitePremultiplied(host.read()));
    for (int k = 0; k < 30; ++k)
        host.frame(render(empty, kNewWidth, kNewHeight));
    Scene s;
    s.person = person;
    for (int k = 0; k < 6; ++k)
        host.frame(render(s, kNewWidth, kNewHeight));
    const std::vector<float> out = host.read();
    ASSERT_EQ(out.size(), static_cast<size_t>(kNewWidth) * kNewHeight * 4);
    EXPECT_GE(agreement(out, person, true, kNewWidth, kNewHeight).correct, 0.98);
}

TEST(VeskAlphaDifference, NonFiniteTexelsNeverReachThePlate)
{
    AlphaHost host;
    host.start();
    Scene empty;
    empty.withPerson = false;
    for (int k = 0; k < 30; ++k)
        host.frame(render(empty));
    // Frames with a block of NaN and infinite texels, while the plate learns
    // and while it adapts.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int k = 0; k < 6; ++k) {
        Picture bad = render(empty);
        for (int y = 10; y < 20; ++y)
            for (int x = 10; x < 24; ++x) {
                float* p = bad.at(x, y);
                p[(x + y + k) % 4] = (x + k) % 2 ? nan : (y % 2 ? inf : -inf);
            }
        host.frame(bad);
        EXPECT_TRUE(allFinitePremultiplied(host.read())) << "bad frame " << k;
        if (k == 2)
            host.set("Learn", 1.0f);
    }
    // Clean frames again: the block keys as the wall it is, the person as a person.
    for (int k = 0; k < 30; ++k)
        host.frame(render(empty));
    for (int k = 0; k < 6; ++k)
        host.frame(render(Scene{}));
    const std::vector<float> out = host.read();
    EXPECT_TRUE(allFinitePremultiplied(out));
    EXPECT_GE(agreement(out, Person{}, true).correct, 0.98);
}

// ---------------------------------------------------------------- chroma and luma keys

// A green screen lit unevenly (bright on the left, half as bright on the
// right), the person with a soft edge whose pixels carry the screen's
// colour mixed in, and a green cast on the person's outer two pixels.
Picture greenScreen(const Person& person, float castStrength, int frame)
{
    Picture picture(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const float light = 1.0f - 0.5f * static_cast<float>(x) / (kWidth - 1) - 0.1f * static_cast<float>(y) / (kHeight - 1);
            const Rgb screen{0.16f * light, 0.72f * light, 0.24f * light};
            Rgb fg = person.colour(x, y);
            const float dx = (static_cast<float>(x) + 0.5f - person.cx) / person.rx;
            const float dy = (static_cast<float>(y) + 0.5f - person.cy) / person.ry;
            const float inside = (1.0f - std::sqrt(dx * dx + dy * dy)) * std::min(person.rx, person.ry);
            if (inside < 2.5f)
                fg = {fg.r, fg.g + castStrength * (fg.r + fg.b) * 0.5f, fg.b};
            Rgb c = mix(screen, fg, person.coverage(x, y));
            const auto seed = static_cast<std::uint32_t>((frame * kHeight + y) * kWidth + x) * 3U;
            c = {c.r + 0.01f * noiseAt(seed), c.g + 0.01f * noiseAt(seed + 1), c.b + 0.01f * noiseAt(seed + 2)};
            picture.set(x, y, {std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f)});
        }
    return picture;
}

TEST(VeskAlphaChroma, KeysAnUnevenlyLitScreenAndRemovesSpill)
{
    AlphaHost host;
    host.start();
    host.option("Mode", "Chroma");
    const Person person;
    for (int k = 0; k < 4; ++k)
        host.frame(greenScreen(person, 0.35f, k));
    const std::vector<float> out = host.read();
    const Agreement a = agreement(out, person, true);
    EXPECT_GE(a.correct, 0.99);
    EXPECT_LE(a.meanError, 0.03);
    // What is kept leans to green no more than the person's own colours do.
    float worstSpill = -1.0f;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const float* p = &out[(static_cast<size_t>(y) * kWidth + x) * 4];
            if (p[3] < 0.3f)
                continue;
            const float spill = p[1] / p[3] - std::max(p[0], p[2]) / p[3];
            worstSpill = std::max(worstSpill, spill);
        }
    EXPECT_LT(worstSpill, 0.05f);
    std::printf("[ measured ] chroma: %.4f right side of 0.5, mean alpha error %.4f, worst green lean kept %.4f\n",
                a.correct, a.meanError, worstSpill);
}

TEST(VeskAlphaLuma, KeysABrightPersonOverBlack)
{
    AlphaHost host;
    host.start();
    host.option("Mode", "Luma");
    const Person person;
    Picture picture(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const auto seed = static_cast<std::uint32_t>(y * kWidth + x) * 3U;
            const Rgb dark{0.02f + 0.015f * noiseAt(seed), 0.02f + 0.015f * noiseAt(seed + 1), 0.03f};
            picture.set(x, y, mix(dark, {0.86f, 0.58f, 0.46f}, person.coverage(x, y)));
        }
    for (int k = 0; k < 4; ++k)
        host.frame(picture);
    EXPECT_GE(agreement(host.read(), person, true).correct, 0.99);
}

// ---------------------------------------------------------------- common controls

TEST(VeskAlphaViews, MatteAndPlateViews)
{
    AlphaHost host;
    host.start();
    // Long enough for the temporal smoothing to settle: the views of two
    // frames of the same picture then agree up to the plate's slow drift.
    learnThenShow(host, [](int) { return Scene{}; }, 20);
    const std::vector<float> keyed = host.read();

    host.option("View", "Matte");
    host.frame(render(Scene{}));
    const std::vector<float> matte = host.read();
    host.option("View", "Plate");
    host.frame(render(Scene{}));
    const std::vector<float> plate = host.read();

    float worstMatte = 0.0f, worstPlate = 0.0f;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = (static_cast<size_t>(y) * kWidth + x) * 4;
            // White on black, opaque, where the keyed output has its alpha.
            EXPECT_EQ(matte[i + 3], 1.0f);
            EXPECT_EQ(matte[i], matte[i + 1]);
            worstMatte = std::max(worstMatte, std::fabs(matte[i] - keyed[i + 3]));
            // The plate is the wall without the person, opaque.
            const Rgb w = wall(x, y);
            EXPECT_EQ(plate[i + 3], 1.0f);
            worstPlate = std::max({worstPlate, std::fabs(plate[i] - w.r), std::fabs(plate[i + 1] - w.g),
                                   std::fabs(plate[i + 2] - w.b)});
        }
    EXPECT_LT(worstMatte, 0.03f);
    // The plate is learned from the 3 x 3 smoothed picture.
    EXPECT_LT(worstPlate, 0.12f);
}

TEST(VeskAlphaEdges, ChokeShrinksAndGrowsTheMatte)
{
    std::vector<double> areas;
    for (float choke : {-0.6f, 0.0f, 0.6f}) {
        AlphaHost host;
        host.start();
        host.set("Choke", choke);
        learnThenShow(host, [](int) { return Scene{}; }, 6);
        const std::vector<float> out = host.read();
        double area = 0.0;
        for (size_t i = 3; i < out.size(); i += 4)
            area += out[i];
        areas.push_back(area);
    }
    const double person = 3.14159 * 9.0 * 15.0;
    EXPECT_GT(areas[0], areas[1] + 0.1 * person) << "grown";
    EXPECT_LT(areas[2], areas[1] - 0.1 * person) << "choked";
}

} // namespace
