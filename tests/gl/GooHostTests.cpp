// The real module through plugMain, as a host drives it: its parameter table,
// instantiate with the host's core context, frames that leave the host's GL
// state as it was, two contexts side by side, and bad input from the host.

#include "GLFixture.h"
#include "ModuleTestSupport.h"

#include "tests/ScopedEnvironment.h"
#include "programs/kit/GLStateSnapshot.h"
#include "programs/kit/Host.h"
#include "programs/kit/InputTexture.h"
#include "programs/kit/OutputFramebuffer.h"

#include "gltoolkit/GL.h"
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

using namespace ffgl;

namespace {

hostkit::Module& goo() { return vesktest::veskGoo(); }

constexpr int kWidth = 96;
constexpr int kHeight = 64;

// A keyed "person": an opaque light ellipse over transparency, premultiplied.
hostkit::RGBAImage personPicture(int width, int height)
{
    hostkit::RGBAImage picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float dx = (x + 0.5f - width * 0.5f) / (width * 0.2f);
            const float dy = (y + 0.5f - height * 0.5f) / (height * 0.4f);
            if (dx * dx + dy * dy <= 1.0f) {
                std::uint8_t* p = picture.at(x, y);
                p[0] = 220;
                p[1] = 180;
                p[2] = 160;
                p[3] = 255;
            }
        }
    return picture;
}

bool isTextType(FFUInt32 type) { return type == FF_TYPE_TEXT || type == FF_TYPE_FILE; }

// Frames of the real effect: each test owns its host and input and releases
// them while the context is still current.
class VeskGooFrames : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(input.upload(personPicture(kWidth, kHeight), error)) << error;
        ASSERT_TRUE(host.start(kWidth, kHeight, error)) << error;
        ASSERT_TRUE(vesktest::glOk());
    }

    void TearDown() override
    {
        host.stop();
        input.release();
        EXPECT_TRUE(vesktest::glOk());
    }

    // One frame that must succeed and leave no trace in the host's state.
    void cleanFrame(hostkit::Host& h, const char* what)
    {
        EXPECT_EQ(h.frame({input.descriptor()}).raw, FF_SUCCESS) << what;
        EXPECT_EQ(h.lastStateChanges(), "") << what;
        EXPECT_EQ(h.lastGLErrors(), "") << what;
    }

    hostkit::InputTexture input;
    hostkit::Host host{goo()};
};

TEST(VeskGooParameters, TableIsCompleteAndConsistent)
{
    const hostkit::Reply count = goo().parameterCount();
    ASSERT_FALSE(count.failed());
    const FFUInt32 n = count.asUInt();

    const hostkit::Reply instance = goo().instantiate(ViewportRecord{0, 0, kWidth, kHeight});
    ASSERT_FALSE(instance.failed());
    std::set<std::string> names;
    for (FFUInt32 i = 0; i < n; ++i) {
        const char* name = goo().parameterName(i).asText();
        ASSERT_NE(name, nullptr) << i;
        SCOPED_TRACE(name);
        EXPECT_NE(*name, '\0');
        EXPECT_TRUE(names.insert(name).second) << "duplicate name";
        const hostkit::Reply type = goo().parameterType(i);
        ASSERT_FALSE(type.failed());
        const hostkit::Reply def = goo().parameterDefault(i);
        EXPECT_FALSE(def.failed());
        if (isTextType(type.asUInt())) {
            EXPECT_NE(def.asText(), nullptr);
        }
        RangeRecord range{};
        EXPECT_EQ(goo().range(i, range).raw, FF_SUCCESS);
        EXPECT_LE(range.min, range.max);
        if (type.asUInt() == FF_TYPE_OPTION) {
            const hostkit::Reply elements = goo().elementCount(i);
            ASSERT_FALSE(elements.failed());
            EXPECT_GE(elements.asUInt(), 1u);
            EXPECT_LT(def.asFloat(), static_cast<float>(elements.asUInt())) << "default selects an option";
            for (FFUInt32 e = 0; e < elements.asUInt(); ++e)
                EXPECT_NE(goo().elementName(i, e).asText(), nullptr) << "element " << e;
        }
        const FFUInt64 visible = goo().visibility(i).raw;
        EXPECT_TRUE(visible == 0 || visible == 1);
        // Hosts show the name with blanks for underscores.
        std::string expected = name;
        for (char& c : expected)
            c = c == '_' ? ' ' : c;
        EXPECT_EQ(goo().displayNameText(instance.asPointer(), i), expected);
    }
    EXPECT_EQ(goo().parameterName(n).raw, 0u) << "one past the end";
    EXPECT_TRUE(goo().parameterType(n).failed());
    EXPECT_EQ(goo().deinstantiate(instance.asPointer()).raw, FF_SUCCESS);
    EXPECT_TRUE(vesktest::glOk());
}

TEST_F(VeskGooFrames, RendersAndLeavesHostStateAsFound)
{
    for (int frame = 0; frame < 3; ++frame)
        cleanFrame(host, "frame");
    const hostkit::RGBAImage out = host.output().read();
    bool drewSomething = false;
    for (size_t i = 3; i < out.pixels.size() && !drewSomething; i += 4)
        drewSomething = out.pixels[i] != 0;
    EXPECT_TRUE(drewSomething) << "the output stayed fully transparent";
}

TEST_F(VeskGooFrames, RestoresNonDefaultHostStateRatherThanResettingIt)
{
    // A copy on the host's clock, so the picture under the host's state can
    // be compared with the picture of a default-state host byte for byte.
    vesktest::ScopedEnvironment demoClock("FX_DEMO_CLOCK");
    demoClock.set("1");
    vesktest::FreshModule onHostClock(VESK_GOO_MODULE_PATH);
    ASSERT_TRUE(onHostClock.loaded()) << onHostClock.error();
    std::string error;
    hostkit::Host reference(*onHostClock);
    hostkit::Host withState(*onHostClock);
    ASSERT_TRUE(reference.start(kWidth, kHeight, error)) << error;
    ASSERT_TRUE(withState.start(kWidth, kHeight, error)) << error;
    for (int frame = 0; frame < 2; ++frame)
        cleanFrame(reference, "default-state frame");

    // A host with its own things bound: the plug-in must put back exactly these.
    GLuint textures[3] = {}, vertexArray = 0, buffer = 0;
    glGenTextures(3, textures);
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &buffer);
    for (int i = 0; i < 3; ++i) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + i * 3));
        glBindTexture(GL_TEXTURE_2D, textures[i]);
    }
    glActiveTexture(GL_TEXTURE5);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_CULL_FACE);
    glClearColor(0.1f, 0.2f, 0.3f, 0.4f);
    ASSERT_TRUE(vesktest::glOk());

    for (int frame = 0; frame < 2; ++frame)
        cleanFrame(withState, "frame with host state");

    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    for (int i = 0; i < 3; ++i) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + i * 3));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteTextures(3, textures);

    // The same picture as under the default-state host.
    const hostkit::RGBAImage expected = reference.output().read();
    const hostkit::RGBAImage actual = withState.output().read();
    ASSERT_EQ(actual.pixels.size(), expected.pixels.size());
    int differing = 0, opaque = 0;
    for (size_t i = 0; i < actual.pixels.size(); ++i)
        differing += actual.pixels[i] != expected.pixels[i] ? 1 : 0;
    for (size_t i = 3; i < expected.pixels.size(); i += 4)
        opaque += expected.pixels[i] == 255 ? 1 : 0;
    EXPECT_EQ(differing, 0) << "channel values that differ from the default-state picture";
    EXPECT_GT(opaque, 100) << "the default-state picture shows the slime";
    reference.stop();
    withState.stop();
}

TEST_F(VeskGooFrames, TwoContextsRunSideBySide)
{
    hostkit::HeadlessGL& gl = vesktest::headlessGL();
    std::string error;
    hostkit::HeadlessGL::Context second = gl.createContext(error);
    ASSERT_NE(second, nullptr) << error;
    ASSERT_TRUE(gl.makeCurrent(second));
    // Textures are not shared between these contexts: each has its own input.
    hostkit::InputTexture otherInput;
    hostkit::Host other(goo());
    ASSERT_TRUE(otherInput.upload(personPicture(kWidth / 2, kHeight / 2), error)) << error;
    ASSERT_TRUE(other.start(kWidth / 2, kHeight / 2, error)) << error;

    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(gl.makeCurrent(gl.primary()));
        cleanFrame(host, "first context");
        ASSERT_TRUE(gl.makeCurrent(second));
        EXPECT_EQ(other.frame({otherInput.descriptor()}).raw, FF_SUCCESS);
        EXPECT_EQ(other.lastStateChanges(), "");
        EXPECT_EQ(other.lastGLErrors(), "");
    }
    other.stop();
    otherInput.release();
    EXPECT_TRUE(vesktest::glOk());
    gl.destroyContext(second);
    ASSERT_TRUE(gl.makeCurrent(gl.primary()));
    cleanFrame(host, "first context after the second is gone");
}

TEST_F(VeskGooFrames, OddParameterValuesNeverBreakTheFrame)
{
    const FFUInt32 n = goo().parameterCount().asUInt();
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1e30f,
                            1e30f, 0.0f};
    for (float value : values) {
        for (FFUInt32 i = 0; i < n; ++i)
            if (!isTextType(goo().parameterType(i).asUInt()))
                host.setParameter(i, value);
        SCOPED_TRACE(value);
        const hostkit::Reply reply = host.frame({input.descriptor()});
        EXPECT_EQ(reply.raw, FF_SUCCESS);
        EXPECT_EQ(host.lastStateChanges(), "");
        EXPECT_EQ(host.lastGLErrors(), "");
    }
}

// Frames whose input is missing or malformed: the documented failure code
// where there is one, never a crash, never a changed host state.
TEST_F(VeskGooFrames, BadInputTexturesAreSurvived)
{
    const TextureDescriptor good = input.descriptor();
    hostkit::OutputFramebuffer& out = const_cast<hostkit::OutputFramebuffer&>(host.output());

    // No input at all: failure, and the output is left untouched.
    for (const auto& inputs : {std::vector<TextureDescriptor>{}}) {
        out.clear(0.0f, 1.0f, 0.0f, 1.0f);
        EXPECT_TRUE(host.frame(inputs).failed());
        EXPECT_EQ(host.lastStateChanges(), "");
        EXPECT_EQ(host.lastGLErrors(), "");
        const hostkit::RGBAImage image = out.read();
        EXPECT_EQ(image.at(kWidth / 2, kHeight / 2)[1], 255) << "output drawn over";
    }
    ProcessFrameRecord nullFirst{1, nullptr, out.framebuffer()};
    TextureDescriptor* nothing[1] = {nullptr};
    ProcessFrameRecord nullEntry{1, nothing, out.framebuffer()};
    for (const ProcessFrameRecord* record : {&nullFirst, &nullEntry}) {
        const hostkit::GLStateSnapshot before = hostkit::GLStateSnapshot::capture();
        EXPECT_TRUE(goo().processFrame(host.instance(), *record).failed());
        EXPECT_EQ(before.differencesNow(), "");
        EXPECT_TRUE(vesktest::glOk());
    }

    struct Case {
        const char* what;
        TextureDescriptor texture;
    };
    const Case cases[] = {
        {"zero-sized picture", {0, 0, good.HardwareWidth, good.HardwareHeight, good.Handle}},
        {"zero hardware size", {good.Width, good.Height, 0, 0, good.Handle}},
        {"picture larger than its texture", {good.Width * 4, good.Height * 4, good.HardwareWidth, good.HardwareHeight, good.Handle}},
        {"huge picture size", {0xFFFFFFFF, 0xFFFFFFFF, good.HardwareWidth, good.HardwareHeight, good.Handle}},
        // Targets are sized from the hardware size: a claim beyond the real
        // texture must be refused, not allocated for.
        {"hardware size beyond the texture", {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, good.Handle}},
        {"hardware size twice the texture",
         {good.Width, good.Height, good.HardwareWidth * 2, good.HardwareHeight * 2, good.Handle}},
        {"texture 0", {good.Width, good.Height, good.HardwareWidth, good.HardwareHeight, 0}},
        {"a name that is no texture", {good.Width, good.Height, good.HardwareWidth, good.HardwareHeight, 987654}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(host.frame({c.texture}).failed());
        EXPECT_EQ(host.lastStateChanges(), "");
        EXPECT_EQ(host.lastGLErrors(), "");
    }
    cleanFrame(host, "a good frame afterwards");
}

// The viewport record a host sends at instantiate and resize sizes the
// field and is the shader's `resolution`. Odd ones must not break the host:
// a frame after each, drawn into a small real output as a host would, either
// draws a valid premultiplied picture or reports failure without drawing,
// and leaves no GL error and no changed GL state behind. (A tall record such
// as 1 x 100000 is left out: its field is 480 x 16384, the largest side a
// target may have, and a frame of it takes half a minute on a CPU renderer;
// the size rule's cap is checked without GL.)
TEST(VeskGooLifecycle, OddViewportsNeverBreakTheHost)
{
    std::string error;
    hostkit::InputTexture input;
    ASSERT_TRUE(input.upload(personPicture(32, 24), error)) << error;
    hostkit::OutputFramebuffer output;
    ASSERT_TRUE(output.create(32, 24, error)) << error;

    // 1x40 asks for a field taller than a texture may be: it and the physics
    // gradient's margins must both fit under the size limit.
    const ViewportRecord viewports[] = {{0, 0, 0, 0},      {0, 0, 1, 1}, {0, 0, 100000, 1},
                                        {0, 0, 100000, 100000}, {0, 0, 1, 40}};
    for (const ViewportRecord& viewport : viewports) {
        SCOPED_TRACE(std::to_string(viewport.width) + "x" + std::to_string(viewport.height));
        const hostkit::GLStateSnapshot before = hostkit::GLStateSnapshot::capture();
        const hostkit::Reply reply = goo().instantiate(viewport);
        if (!reply.failed()) {
            void* instance = reply.asPointer();
            EXPECT_EQ(goo().resize(instance, viewport).raw, FF_SUCCESS);

            output.clear(0.0f, 1.0f, 0.0f, 1.0f);
            GLint hostViewport[4];
            glGetIntegerv(GL_VIEWPORT, hostViewport);
            glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer());
            glViewport(0, 0, output.width(), output.height());
            const hostkit::GLStateSnapshot inFrame = hostkit::GLStateSnapshot::capture();
            const hostkit::Reply drawn = goo().processFrame(instance, {input.descriptor()}, output.framebuffer());
            EXPECT_EQ(inFrame.differencesNow(), "");
            EXPECT_TRUE(vesktest::glOk());
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glViewport(hostViewport[0], hostViewport[1], hostViewport[2], hostViewport[3]);

            const hostkit::RGBAImage picture = output.read();
            if (drawn.failed()) {
                EXPECT_EQ(picture.at(16, 12)[1], 255) << "a failed frame drew";
            } else {
                int covered = 0, invalid = 0;
                for (size_t p = 0; p + 3 < picture.pixels.size(); p += 4) {
                    const auto a = picture.pixels[p + 3];
                    covered += a > 0 ? 1 : 0;
                    invalid += picture.pixels[p] > a || picture.pixels[p + 1] > a || picture.pixels[p + 2] > a ? 1 : 0;
                }
                EXPECT_GT(covered, 0) << "the person left no trace";
                EXPECT_EQ(invalid, 0) << "pixels with a colour above their alpha";
            }
            EXPECT_EQ(goo().deinstantiate(instance).raw, FF_SUCCESS);
        }
        EXPECT_EQ(before.differencesNow(), "");
        EXPECT_TRUE(vesktest::glOk());
    }
    output.release();
    input.release();
    EXPECT_TRUE(vesktest::glOk());
}

} // namespace
