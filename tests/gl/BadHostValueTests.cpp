// Values a host should not send, through plugMain: range parameters outside
// their range or NaN, fractional option values, float inputs with NaN, inf or
// HDR texels, a NaN host time. The module keeps its values in range, always
// hands back a finite premultiplied picture and comes back by itself after
// bad frames; faint trails in its 8-bit history fade out completely.
//
// VeskGoo is a private copy loaded with FX_DEMO_CLOCK set, so two instances
// fed the same frames at the same host times draw the same picture.

#include "FrameworkTestSupport.h"
#include "GLFixture.h"
#include "ModuleTestSupport.h"

#include "tests/ScopedEnvironment.h"
#include "programs/kit/InputTexture.h"

#include "gltoolkit/GL.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using fwtest::Driver;
using fwtest::FloatImage;
using fwtest::Pixel;

constexpr int kWidth = 96;
constexpr int kHeight = 32; // wide and low: the 480-wide field passes stay cheap
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A keyed "person" as float RGBA, premultiplied: an ellipse with a colour
// ramp and a dark band across it (which a luma key drops), over transparency.
std::vector<float> personPixels(float brightness = 1.0f)
{
    std::vector<float> pixels(static_cast<size_t>(kWidth) * kHeight * 4, 0.0f);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const float dx = (x + 0.5f - kWidth * 0.5f) / (kWidth * 0.2f);
            const float dy = (y + 0.5f - kHeight * 0.5f) / (kHeight * 0.4f);
            if (dx * dx + dy * dy > 1.0f)
                continue;
            const bool dark = y > kHeight / 2 - 4 && y < kHeight / 2 + 4;
            float* p = &pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
            p[0] = dark ? 0.03f : brightness * (0.45f + 0.005f * x);
            p[1] = dark ? 0.03f : brightness * (0.25f + 0.008f * y);
            p[2] = dark ? 0.05f : brightness * 0.6f;
            p[3] = 1.0f;
        }
    return pixels;
}

// A host's float input texture (RGBA16F or RGBA32F) holding any values, made
// by the host kit as the programs make theirs.
class FloatInput {
public:
    bool upload(const std::vector<float>& pixels, GLenum format, int width = kWidth, int height = kHeight)
    {
        using Format = hostkit::InputTexture::FloatFormat;
        std::string error;
        const bool made = texture.uploadFloat(width, height, pixels,
                                              format == GL_RGBA16F ? Format::RGBA16F : Format::RGBA32F, error);
        EXPECT_EQ(error, "");
        return made && vesktest::glOk();
    }
    void release() { texture.release(); }
    ffgl::TextureDescriptor descriptor() const { return texture.descriptor(); }

private:
    hostkit::InputTexture texture;
};

// Every pixel finite, alpha in 0..1, colour in 0..alpha; the count of those
// that are not, with the first one named.
testing::AssertionResult validPicture(const FloatImage& image)
{
    int bad = 0;
    std::string first;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const Pixel p = image.at(x, y);
            bool ok = std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) && std::isfinite(p[3]) &&
                      p[3] >= 0.0f && p[3] <= 1.0f;
            for (int c = 0; c < 3; ++c)
                ok = ok && p[c] >= 0.0f && p[c] <= p[3];
            if (!ok && bad++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") = " + std::to_string(p[0]) + " " +
                        std::to_string(p[1]) + " " + std::to_string(p[2]) + " " + std::to_string(p[3]);
        }
    if (bad == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << bad << " pixels are not finite premultiplied colour, first " << first;
}

float largestDifference(const FloatImage& a, const FloatImage& b)
{
    if (a.values.size() != b.values.size() || a.values.empty())
        return kInf;
    float most = 0.0f;
    for (size_t i = 0; i < a.values.size(); ++i) {
        const float d = std::fabs(a.values[i] - b.values[i]);
        most = std::isnan(d) ? kInf : std::max(most, d);
    }
    return most;
}

float alphaSum(const FloatImage& image)
{
    double sum = 0.0;
    for (size_t i = 3; i < image.values.size(); i += 4)
        sum += image.values[i];
    return static_cast<float>(sum);
}

using Settings = std::vector<std::pair<std::string, float>>;

class BadHostValues : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        demoClock = std::make_unique<vesktest::ScopedEnvironment>("FX_DEMO_CLOCK");
        demoClock->set("1");
        goo = std::make_unique<vesktest::FreshModule>(VESK_GOO_MODULE_PATH);
    }
    static void TearDownTestSuite()
    {
        goo.reset();
        demoClock.reset();
    }
    void SetUp() override
    {
        ASSERT_TRUE(goo->loaded()) << goo->error();
        ASSERT_TRUE(input.upload(personPixels(), GL_RGBA32F));
    }
    void TearDown() override
    {
        input.release();
        EXPECT_TRUE(vesktest::glOk());
    }

    static hostkit::Module& module() { return **goo; }

    // Starts `host` on the effect with the given values sent by code 8.
    static testing::AssertionResult start(Driver& host, const Settings& settings)
    {
        std::string error;
        if (!host.start(kWidth, kHeight, error))
            return testing::AssertionFailure() << error;
        for (const auto& [name, value] : settings)
            if (!host.set(name, value))
                return testing::AssertionFailure() << "code 8 refused " << name << " = " << value;
        return testing::AssertionSuccess();
    }

    // One frame that must succeed and leave the host's state alone.
    static void frame(Driver& host, const FloatInput& from, double seconds)
    {
        EXPECT_TRUE(host.frame({from.descriptor()}, seconds).succeeded()) << seconds;
        EXPECT_EQ(host.stateChanges(), "") << seconds;
        EXPECT_EQ(host.glErrors(), "") << seconds;
    }

    // The picture after `frames` frames at 60 fps with the given values.
    FloatImage render(const Settings& settings, int frames = 2)
    {
        Driver host(module());
        if (!start(host, settings)) {
            ADD_FAILURE() << "start";
            return {};
        }
        for (int f = 0; f < frames; ++f)
            frame(host, input, 1.0 + f / 60.0);
        FloatImage out = host.read();
        host.stop();
        return out;
    }

    FloatInput input;
    static std::unique_ptr<vesktest::ScopedEnvironment> demoClock;
    static std::unique_ptr<vesktest::FreshModule> goo;
};

std::unique_ptr<vesktest::ScopedEnvironment> BadHostValues::demoClock;
std::unique_ptr<vesktest::FreshModule> BadHostValues::goo;

TEST_F(BadHostValues, RangeParametersKeepTheirValueInsideTheirRange)
{
    const hostkit::Reply made = module().instantiate(ffgl::ViewportRecord{0, 0, kWidth, kHeight});
    ASSERT_FALSE(made.failed());
    void* const instance = made.asPointer();
    int checked = 0;
    const ffgl::FFUInt32 count = module().parameterCount().asUInt();
    for (ffgl::FFUInt32 i = 0; i < count; ++i) {
        const ffgl::FFUInt32 type = module().parameterType(i).asUInt();
        if (type != ffgl::FF_TYPE_STANDARD)
            continue;
        SCOPED_TRACE(module().parameterName(i).asText());
        ffgl::RangeRecord range{};
        range.parameterNumber = i;
        ASSERT_EQ(module().range(i, range).raw, ffgl::FF_SUCCESS);
        const float inside = range.min + 0.37f * (range.max - range.min);
        struct Case {
            float sent;
            float kept;
        };
        const Case cases[] = {
            {inside, inside},   {range.min, range.min}, {range.max, range.max}, {1e9f, range.max},
            {-1e9f, range.min}, {kInf, range.max},      {-kInf, range.min},     {kNaN, inside},
        };
        // Each case starts from the inside value, so a NaN must keep exactly that.
        for (const Case& c : cases) {
            ASSERT_EQ(module().setFloat(instance, i, inside).raw, ffgl::FF_SUCCESS);
            EXPECT_EQ(module().setFloat(instance, i, c.sent).raw, ffgl::FF_SUCCESS) << c.sent;
            EXPECT_EQ(module().getParameter(instance, i).asFloat(), c.kept) << "sent " << c.sent;
        }
        ++checked;
    }
    EXPECT_GE(checked, 15) << "the effect's and the framework's range parameters";
    EXPECT_EQ(module().deinstantiate(instance).raw, ffgl::FF_SUCCESS);
}

// A fractional option value selects the option its parameter reports (the
// index truncated); the framework and the shaders must go by that same one.
TEST_F(BadHostValues, FractionalOptionValuesDrawTheOptionTheParameterSelected)
{
    struct Case {
        const char* name;
        float fractional;
        float selected;
    };
    const Case cases[] = {
        {"Render_Scale", 1.6f, 1.0f}, // "Full", not "75%"
        {"Palette", 1.6f, 1.0f},      // read by the slime shader
        {"Motion_Mode", 0.6f, 0.0f},  // "No Motion"
        {"Scope", 0.6f, 0.0f},        // "Full Frame"
        {"Mask_Source", 0.6f, 0.0f},  // alpha, not the luma key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FloatImage fractional = render({{c.name, c.fractional}});
        const FloatImage selected = render({{c.name, c.selected}});
        const FloatImage next = render({{c.name, c.selected + 1.0f}});
        EXPECT_EQ(largestDifference(fractional, selected), 0.0f);
        EXPECT_GT(largestDifference(next, selected), 0.05f) << "the next option must look different";
    }
}

// HDR and non-finite texels in a float input and every parameter at either
// end of its range (or beyond): the output stays a finite premultiplied
// picture, on the full-size, reduced-size and debris paths.
TEST_F(BadHostValues, EveryOutputPixelIsFinitePremultipliedColour)
{
    std::vector<float> pixels = personPixels(4.0f);
    for (size_t p = 0; p < pixels.size(); p += 4 * 13) {
        pixels[p] = kNaN;
        if (p + 4 * 5 + 3 < pixels.size())
            pixels[p + 4 * 5 + 3] = kInf;
    }
    FloatInput hdr;
    ASSERT_TRUE(hdr.upload(pixels, GL_RGBA32F));

    const Settings extremes[] = {
        {},
        {{"Thickness", 1.0f}, {"Gloss", 1.0f}, {"Iridescence", 1.0f}, {"Volume_3D", 1.0f}, {"Body_Dim", 0.0f}},
        {{"Iridescence", 1e9f}, {"Thickness", -6.4f}, {"Flow", kInf}},
        {{"Motion_Mode", 1.0f}, {"Motion", kInf}, {"Motion_Decay", 3e38f}, {"Render_Scale", 3.0f}},
        // Full frame without stabilisation: the raw input reaches the main draw.
        {{"Scope", 0.0f}, {"Edge_Smooth", 0.0f}, {"Body_Dim", 0.0f}},
        {{"Material", 6.0f}, {"Debris", 1.0f}, {"Inertia", 2.0f}, {"Drips", 1.0f}, {"Drip_Length", 1.0f}},
    };
    for (size_t s = 0; s < std::size(extremes); ++s) {
        SCOPED_TRACE("settings " + std::to_string(s));
        Driver host(module());
        ASSERT_TRUE(start(host, extremes[s]));
        for (int f = 0; f < 3; ++f) {
            frame(host, f % 2 ? hdr : input, 1.0 + f / 15.0);
            EXPECT_TRUE(validPicture(host.read())) << "frame " << f;
        }
        host.stop();
    }
    hdr.release();
}

// Two frames of a float input with NaN and inf texels, then good frames
// again: within a few frames the instance draws what a fresh instance fed the
// same later frames draws, instead of keeping the bad values for good.
TEST_F(BadHostValues, RecoversFromNonFiniteInputFrames)
{
    // Bad texels where the picture is transparent anyway, as a faulty
    // upstream effect might leave them.
    std::vector<float> poisoned = personPixels();
    const float nonFinite[] = {kNaN, kInf, -kInf};
    for (size_t pixel = 0, n = 0; pixel * 4 < poisoned.size(); pixel += 3) {
        float* p = &poisoned[pixel * 4];
        if (p[3] == 0.0f)
            p[n % 4] = nonFinite[n % 3], ++n;
    }

    struct Case {
        const char* title;
        GLenum format;
        Settings settings;
    };
    // Bilinear taps next to a bad texel are bad too, so the person's outline
    // does change in the bad frames; these settings take the lags out of the
    // mask, motion and spring histories so that such a change is gone after
    // a few frames and only a kept bad value could leave a difference.
    const Settings noLag = {{"Edge_Smooth", 0.0f}, {"Motion_Decay", 0.0f}, {"Inertia", 0.0f}};
    Settings withReveal = noLag;
    withReveal.push_back({"Motion_Mode", 1.0f});
    const Case cases[] = {
        {"RGBA16F", GL_RGBA16F, noLag},
        {"RGBA32F with motion reveal", GL_RGBA32F, withReveal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        FloatInput bad;
        ASSERT_TRUE(bad.upload(poisoned, c.format));
        Driver spoiled(module());
        Driver fresh(module());
        ASSERT_TRUE(start(spoiled, c.settings));
        ASSERT_TRUE(start(fresh, c.settings));
        double seconds = 1.0;
        for (int f = 0; f < 3; ++f, seconds += 1.0 / 60.0)
            frame(spoiled, input, seconds);
        for (int f = 0; f < 2; ++f, seconds += 1.0 / 60.0) {
            frame(spoiled, bad, seconds);
            EXPECT_TRUE(validPicture(spoiled.read())) << "bad frame " << f;
        }
        const float freshAlpha = alphaSum(render(c.settings, 3));
        for (int f = 0; f < 6; ++f, seconds += 1.0 / 60.0) {
            frame(spoiled, input, seconds);
            frame(fresh, input, seconds);
        }
        const FloatImage a = spoiled.read();
        const FloatImage b = fresh.read();
        EXPECT_TRUE(validPicture(a));
        EXPECT_GT(freshAlpha, 100.0f) << "the fresh instance must draw a picture";
        // 2/255: the stabilised copy is 8-bit and its lag lets the two
        // instances reach the still picture along slightly different steps.
        EXPECT_LE(largestDifference(a, b), 2.0f / 255.0f);
        EXPECT_NEAR(alphaSum(a), alphaSum(b), 1.0f);
        spoiled.stop();
        fresh.stop();
        bad.release();
    }
}

// A NaN host time at the first echo capture: the ring goes on capturing once
// the host sends real times again.
TEST(EchoClock, NonFiniteHostTimeDoesNotFreezeTheEchoRing)
{
    static hostkit::Module memory;
    std::string error;
    if (!memory.loaded()) {
        ASSERT_TRUE(memory.load(VESK_MEMORY_MODULE_PATH, error)) << error;
    }
    Driver host(memory);
    ASSERT_TRUE(host.start(144, 16, error)) << error;
    ASSERT_TRUE(host.set("Show", 0.0f)); // red of the newest echo first
    ASSERT_TRUE(host.setOption("Scope", "Full Frame"));
    hostkit::InputTexture input;
    int captures = 0;
    for (int f = 0; f < 16; ++f) {
        const int level = 20 + 10 * f;
        ASSERT_TRUE(input.upload(fwtest::flatPicture(144, 16, {level / 255.0f, 0.0f, 0.0f, 1.0f}), error)) << error;
        const double seconds = f == 0 ? std::nan("") : 4.0 + f / 60.0;
        ASSERT_TRUE(host.frame({input.descriptor()}, seconds).succeeded());
        const Pixel echoes = host.readPixel(10, 8);
        if (f > 0 && std::lround(echoes[0] * 255.0f) == level)
            ++captures;
    }
    // The first real time refills the ring; 0.1 s later the next capture follows.
    EXPECT_GE(captures, 2);
    EXPECT_EQ(host.stateChanges(), "");
    EXPECT_EQ(host.glErrors(), "");
    host.stop();
    input.release();
}

// The probe module shows the framework's reveal trail (probe 3) as numbers,
// here on a 96 x 16 output.
constexpr float kProbeReveal = 3.0f;
constexpr int kProbeWidth = 96;
constexpr int kProbeHeight = 16;

// A disc of alpha `alpha` centred at x, premultiplied, as float pixels.
std::vector<float> discPixels(float centreX, float alpha)
{
    std::vector<float> pixels(static_cast<size_t>(kProbeWidth) * kProbeHeight * 4, 0.0f);
    for (int y = 0; y < kProbeHeight; ++y)
        for (int x = 0; x < kProbeWidth; ++x) {
            const float dx = x + 0.5f - centreX, dy = y + 0.5f - kProbeHeight * 0.5f;
            if (dx * dx + dy * dy > 6.0f * 6.0f)
                continue;
            float* p = &pixels[(static_cast<size_t>(y) * kProbeWidth + x) * 4];
            p[0] = 0.9f * alpha;
            p[1] = 0.7f * alpha;
            p[2] = 0.2f * alpha;
            p[3] = alpha;
        }
    return pixels;
}

float largestChannel(const FloatImage& image, int channel)
{
    float most = 0.0f;
    for (size_t i = static_cast<size_t>(channel); i < image.values.size(); i += 4)
        most = std::max(most, image.values[i]);
    return most;
}

// The trail behind a disc that moved and stopped fades out completely. In an
// 8-bit trail whose decay step rounds back up it stays at a few levels for
// good (at a retention of 0.9 per 1/60 s and 15 fps: 1/255).
TEST(FaintTrails, RevealTrailFadesOutCompletely)
{
    const hostkit::Module& probe = fwtest::probeModule();
    ASSERT_TRUE(probe.loaded());
    Driver host(probe);
    std::string error;
    ASSERT_TRUE(host.start(kProbeWidth, kProbeHeight, error)) << error;
    ASSERT_TRUE(host.set("Probe", kProbeReveal));
    ASSERT_TRUE(host.setOption("Motion_Mode", "Motion"));
    ASSERT_TRUE(host.set("Motion_Decay", 0.9f));
    // The wrapper's reveal mixes the probe's output with the input by
    // "Motion": just above its switch the input adds at most 0.0011, below
    // half of the trail's 8-bit step.
    ASSERT_TRUE(host.set("Motion", 0.0011f));
    FloatInput input;
    double seconds = 1.0;
    for (int f = 0; f < 6; ++f, seconds += 1.0 / 15.0) {
        ASSERT_TRUE(input.upload(discPixels(20.0f + 8.0f * f, 1.0f), GL_RGBA32F, kProbeWidth, kProbeHeight));
        ASSERT_TRUE(host.frame({input.descriptor()}, seconds).succeeded());
    }
    EXPECT_GT(largestChannel(host.read(), 0), 0.5f) << "the moving disc must leave a trail";
    for (int f = 0; f < 14; ++f, seconds += 1.0 / 15.0)
        ASSERT_TRUE(host.frame({input.descriptor()}, seconds).succeeded());
    EXPECT_LT(largestChannel(host.read(), 0) * 255.0f, 0.5f) << "trail level left, of 255";
    EXPECT_EQ(host.stateChanges(), "");
    EXPECT_EQ(host.glErrors(), "");
    host.stop();
    input.release();
}

} // namespace
