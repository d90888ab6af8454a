// Debris particles through VeskGoo's plugMain, driven frame by frame by the
// host kit: when debris stays off, when it runs, that it leaves the host's GL
// state alone and that the pieces show up around the walking performer.
//
// The module is a private copy loaded with FX_DEMO_CLOCK set, so the slime's
// clock follows the host time and two instances fed the same frames draw the
// same picture; that is what lets a debris render be compared byte for byte
// with a render without debris.

#include "GLFixture.h"
#include "ModuleTestSupport.h"

#include "testinput/ImageIO.h"
#include "testinput/TestInput.h"
#include "tests/ScopedEnvironment.h"
#include "programs/kit/Host.h"
#include "programs/kit/InputTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
// A 12 fps clip: the frame step is clamped to 1/15 s, the body moves enough
// between frames to throw pieces within a few frames.
constexpr double kFrameSeconds = 1.0 / 12.0;

using Settings = std::vector<std::pair<std::string, std::string>>;

// One instance of the module with its own output, set up from parameter
// names and values (option parameters by label).
class DebrisHost {
public:
    DebrisHost(const hostkit::Module& module, Settings settings) : goo(module), host(module), wanted(std::move(settings))
    {
    }
    ~DebrisHost() { host.stop(); }
    DebrisHost(const DebrisHost&) = delete;
    DebrisHost& operator=(const DebrisHost&) = delete;

    testing::AssertionResult start()
    {
        std::string error;
        if (!host.start(kWidth, kHeight, error))
            return testing::AssertionFailure() << error;
        for (const auto& [name, value] : wanted) {
            ffgl::FFUInt32 index = 0;
            float number = 0.0f;
            if (!resolve(name, value, index, number))
                return testing::AssertionFailure() << "no parameter " << name << " = " << value;
            host.setParameter(index, number);
        }
        return testing::AssertionSuccess();
    }

    // Draws one frame from `input` and checks what a host would notice: the
    // reply, its GL state and GL errors, and premultiplied output.
    hostkit::RGBAImage frame(const hostkit::RGBAImage& input, const std::string& what)
    {
        std::string error;
        hostkit::InputTexture texture;
        if (!texture.upload(input, error)) {
            ADD_FAILURE() << what << ": " << error;
            return {};
        }
        const hostkit::Reply reply = host.frame({texture.descriptor()}, kFrameSeconds);
        texture.release();
        EXPECT_TRUE(reply.succeeded()) << what;
        EXPECT_EQ(host.lastStateChanges(), "") << what;
        EXPECT_EQ(host.lastGLErrors(), "") << what;
        EXPECT_TRUE(host.lastRejectedParameters().empty()) << what;
        hostkit::RGBAImage out = host.output().read();
        EXPECT_EQ(out.width, kWidth);
        EXPECT_EQ(out.height, kHeight);
        EXPECT_EQ(invalidPremultiplied(out), 0) << what << ": pixels with a colour above their alpha";
        return out;
    }

private:
    bool resolve(const std::string& name, const std::string& value, ffgl::FFUInt32& index, float& number) const
    {
        const ffgl::FFUInt32 count = goo.parameterCount().asUInt();
        for (index = 0; index < count; ++index) {
            const char* paramName = goo.parameterName(index).asText();
            if (!paramName || name != paramName)
                continue;
            if (goo.parameterType(index).asUInt() != ffgl::FF_TYPE_OPTION) {
                number = std::strtof(value.c_str(), nullptr);
                return true;
            }
            const ffgl::FFUInt32 elements = goo.elementCount(index).asUInt();
            for (ffgl::FFUInt32 e = 0; e < elements; ++e) {
                const char* label = goo.elementName(index, e).asText();
                if (label && value == label) {
                    number = static_cast<float>(e);
                    return true;
                }
            }
            return false;
        }
        return false;
    }

    static int invalidPremultiplied(const hostkit::RGBAImage& image)
    {
        int count = 0;
        for (size_t p = 0; p + 3 < image.pixels.size(); p += 4) {
            const auto a = image.pixels[p + 3];
            if (image.pixels[p] > a || image.pixels[p + 1] > a || image.pixels[p + 2] > a)
                ++count;
        }
        return count;
    }

    const hostkit::Module& goo;
    hostkit::Host host;
    Settings wanted;
};

hostkit::RGBAImage performerFrame(int index)
{
    static const testinput::PerformerClip clip(testinput::PerformerMotion::Walk);
    hostkit::RGBAImage image(kWidth, kHeight);
    // Start mid-stride, with the figure well inside the frame.
    image.pixels = clip.frame(kWidth, kHeight, 0.8 + index * kFrameSeconds);
    return image;
}

int maxDifference(const hostkit::RGBAImage& a, const hostkit::RGBAImage& b)
{
    if (a.pixels.size() != b.pixels.size())
        return 256;
    int most = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        most = std::max(most, std::abs(static_cast<int>(a.pixels[i]) - static_cast<int>(b.pixels[i])));
    return most;
}

// Pixels the debris-free render leaves fully transparent and the debris
// render covers: pieces (or their floor shadows) away from the slime.
int coveredOutsideSlime(const hostkit::RGBAImage& withDebris, const hostkit::RGBAImage& without)
{
    int count = 0;
    for (size_t p = 3; p < without.pixels.size() && p < withDebris.pixels.size(); p += 4)
        if (without.pixels[p] == 0 && withDebris.pixels[p] > 8)
            ++count;
    return count;
}

void saveForInspection(const std::string& name, const hostkit::RGBAImage& image)
{
    std::string error;
    if (!testinput::writePng(vesktest::outputPath(name), image.width, image.height, image.pixels.data(), error,
                             testinput::PngAlpha::Unpremultiply))
        ADD_FAILURE() << error;
}

class Debris : public testing::Test {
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

    void SetUp() override { ASSERT_TRUE(goo->loaded()) << goo->error(); }

    static hostkit::Module& module() { return **goo; }

    static std::unique_ptr<vesktest::ScopedEnvironment> demoClock;
    static std::unique_ptr<vesktest::FreshModule> goo;
};

std::unique_ptr<vesktest::ScopedEnvironment> Debris::demoClock;
std::unique_ptr<vesktest::FreshModule> Debris::goo;

TEST_F(Debris, NoneOrTinyAmountDrawsExactlyTheDebrisFreePicture)
{
    DebrisHost reference(module(), {{"Material", "Viscous"}, {"Debris", "0"}});
    DebrisHost none(module(), {{"Material", "None"}, {"Debris", "1"}});
    DebrisHost tiny(module(), {{"Material", "Viscous"}, {"Debris", "0.001"}});
    ASSERT_TRUE(reference.start());
    ASSERT_TRUE(none.start());
    ASSERT_TRUE(tiny.start());
    for (int f = 0; f < 4; ++f) {
        const hostkit::RGBAImage input = performerFrame(f);
        const hostkit::RGBAImage expected = reference.frame(input, "reference frame " + std::to_string(f));
        const hostkit::RGBAImage noneOut = none.frame(input, "None frame " + std::to_string(f));
        const hostkit::RGBAImage tinyOut = tiny.frame(input, "Debris 0.001 frame " + std::to_string(f));
        EXPECT_EQ(maxDifference(noneOut, expected), 0) << "frame " << f;
        EXPECT_EQ(maxDifference(tinyOut, expected), 0) << "frame " << f;
        if (HasFailure()) {
            saveForInspection("debris_none_expected.png", expected);
            saveForInspection("debris_none_actual.png", noneOut);
            saveForInspection("debris_tiny_actual.png", tinyOut);
            return;
        }
    }
}

TEST_F(Debris, AutoThrowsTheSamePiecesAsViscous)
{
    DebrisHost autoHost(module(), {{"Material", "Auto"}, {"Debris", "1"}});
    DebrisHost viscous(module(), {{"Material", "Viscous"}, {"Debris", "1"}});
    DebrisHost without(module(), {{"Material", "Viscous"}, {"Debris", "0"}});
    ASSERT_TRUE(autoHost.start());
    ASSERT_TRUE(viscous.start());
    ASSERT_TRUE(without.start());
    int mostCovered = 0;
    for (int f = 0; f < 4; ++f) {
        const hostkit::RGBAImage input = performerFrame(f);
        const hostkit::RGBAImage a = autoHost.frame(input, "Auto frame " + std::to_string(f));
        const hostkit::RGBAImage v = viscous.frame(input, "Viscous frame " + std::to_string(f));
        const hostkit::RGBAImage plain = without.frame(input, "debris-free frame " + std::to_string(f));
        EXPECT_EQ(maxDifference(a, v), 0) << "frame " << f;
        mostCovered = std::max(mostCovered, coveredOutsideSlime(v, plain));
    }
    EXPECT_GE(mostCovered, 10) << "no drops away from the slime";
}

TEST_F(Debris, SandDustPiecesAppearAroundTheWalkingPerformer)
{
    DebrisHost withDebris(module(), {{"Material", "Sand Dust"}, {"Debris", "1"}});
    DebrisHost without(module(), {{"Material", "Sand Dust"}, {"Debris", "0"}});
    ASSERT_TRUE(withDebris.start());
    ASSERT_TRUE(without.start());
    int mostCovered = 0;
    hostkit::RGBAImage lastWith, lastWithout;
    for (int f = 0; f < 6; ++f) {
        const hostkit::RGBAImage input = performerFrame(f);
        lastWithout = without.frame(input, "debris-free frame " + std::to_string(f));
        lastWith = withDebris.frame(input, "debris frame " + std::to_string(f));
        mostCovered = std::max(mostCovered, coveredOutsideSlime(lastWith, lastWithout));
    }
    // A handful of grains of one or two pixels each is enough to tell.
    EXPECT_GE(mostCovered, 10) << "no pieces away from the slime";
    if (HasFailure()) {
        saveForInspection("debris_sand_without.png", lastWithout);
        saveForInspection("debris_sand_with.png", lastWith);
    }
}

} // namespace
