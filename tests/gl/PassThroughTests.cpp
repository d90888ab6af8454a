// The pass-through module as a host drives it through plugMain: the picture
// comes back unchanged from inside a larger host texture, and the host's own
// GL state survives the frame, also when the host has objects bound.

#include "GLFixture.h"

#include "programs/kit/GLStateSnapshot.h"
#include "programs/kit/Host.h"
#include "programs/kit/InputTexture.h"
#include "programs/kit/Module.h"

#include "gltoolkit/GL.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <vector>
#include <sstream>
#include <string>

namespace {

constexpr int kWidth = 13;
constexpr int kHeight = 7;
// Not powers of two and not multiples of the picture: maxUV is an awkward
// ratio in both directions.
constexpr int kHardwareWidth = 32;
constexpr int kHardwareHeight = 12;

// Every pixel different, premultiplied (rgb <= a), alpha from 0 to 255.
hostkit::RGBAImage testPicture()
{
    hostkit::RGBAImage image(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = image.at(x, y);
            const int a = (x * 37 + y * 53) % 256;
            p[0] = static_cast<std::uint8_t>(a * x / (kWidth - 1));
            p[1] = static_cast<std::uint8_t>(a * y / (kHeight - 1));
            p[2] = static_cast<std::uint8_t>(a / 2);
            p[3] = static_cast<std::uint8_t>(a);
        }
    return image;
}

// Empty when equal; otherwise the count and the first few differing pixels.
std::string compare(const hostkit::RGBAImage& expected, const hostkit::RGBAImage& actual)
{
    if (expected.width != actual.width || expected.height != actual.height)
        return "size differs";
    std::ostringstream report;
    int differing = 0;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x) {
            const std::uint8_t* e = expected.at(x, y);
            const std::uint8_t* a = actual.at(x, y);
            if (std::equal(e, e + 4, a))
                continue;
            if (++differing <= 4)
                report << "(" << x << "," << y << ") expected " << int(e[0]) << " " << int(e[1]) << " "
                       << int(e[2]) << " " << int(e[3]) << " got " << int(a[0]) << " " << int(a[1]) << " "
                       << int(a[2]) << " " << int(a[3]) << "; ";
        }
    if (differing == 0)
        return std::string();
    report << differing << " pixels differ";
    return report.str();
}

class PassThroughTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(module.load(VESK_PASSTHROUGH_MODULE_PATH, error)) << error;
        ASSERT_TRUE(input.upload(picture, error, kHardwareWidth, kHardwareHeight)) << error;
        ASSERT_TRUE(host.start(kWidth, kHeight, error)) << error;
        ASSERT_TRUE(vesktest::glOk());
    }

    void TearDown() override
    {
        host.stop();
        input.release();
        EXPECT_TRUE(vesktest::glOk());
    }

    // One frame over a cleared output; the state checks are the host kit's.
    void frameReproducesThePicture()
    {
        host.output().clear(1.0f, 0.0f, 1.0f, 1.0f);
        const ffgl::TextureDescriptor descriptor = input.descriptor();
        ASSERT_LT(static_cast<float>(descriptor.Width) / static_cast<float>(descriptor.HardwareWidth), 1.0f);
        EXPECT_TRUE(host.frame({descriptor}).succeeded());
        EXPECT_EQ(host.lastGLErrors(), "");
        EXPECT_EQ(host.lastStateChanges(), "");
        EXPECT_EQ(compare(picture, host.output().read()), "");
        EXPECT_TRUE(vesktest::glOk());
    }

    const hostkit::RGBAImage picture = testPicture();
    hostkit::Module module;
    hostkit::InputTexture input;
    hostkit::Host host{module};
};

TEST_F(PassThroughTest, ReproducesThePictureFromALargerTexture)
{
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        frameReproducesThePicture();
    }
}

// A host in the middle of its own drawing: a program in use, textures on
// several units with a unit other than 0 active, its own vertex array and
// buffer. All of it must be there after the frame.
TEST_F(PassThroughTest, HostObjectsBoundBeforeTheFrameSurviveIt)
{
    const char* vertex = "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    const char* fragment = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    const GLuint shaders[] = {glCreateShader(GL_VERTEX_SHADER), glCreateShader(GL_FRAGMENT_SHADER)};
    glShaderSource(shaders[0], 1, &vertex, nullptr);
    glShaderSource(shaders[1], 1, &fragment, nullptr);
    const GLuint program = glCreateProgram();
    for (GLuint shader : shaders) {
        glCompileShader(shader);
        glAttachShader(program, shader);
    }
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE);

    GLuint textures[3] = {};
    glGenTextures(3, textures);
    const GLuint units[3] = {0, 1, 5};
    for (int i = 0; i < 3; ++i) {
        glActiveTexture(GL_TEXTURE0 + units[i]);
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    GLuint vertexArray = 0, buffer = 0;
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &buffer);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glUseProgram(program);
    ASSERT_TRUE(vesktest::glOk());

    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        frameReproducesThePicture();
        // Named once more here, beside the snapshot comparison above, so a
        // failure says which of the host's objects went missing.
        const hostkit::GLStateSnapshot state = hostkit::GLStateSnapshot::capture();
        EXPECT_EQ(state.program, static_cast<int>(program));
        EXPECT_EQ(state.activeTextureUnit, 5);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(state.texture2D[units[i]], static_cast<int>(textures[i])) << "unit " << units[i];
        EXPECT_EQ(state.vertexArray, static_cast<int>(vertexArray));
        EXPECT_EQ(state.arrayBuffer, static_cast<int>(buffer));
    }

    glUseProgram(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (int i = 0; i < 3; ++i) {
        glActiveTexture(GL_TEXTURE0 + units[i]);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(3, textures);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteBuffers(1, &buffer);
    glDeleteProgram(program);
    for (GLuint shader : shaders)
        glDeleteShader(shader);
    EXPECT_TRUE(vesktest::glOk());
}

// Names a careless host hands over that GL does not know as textures: the
// frame fails and leaves no GL error in the host's queue.
TEST_F(PassThroughTest, TextureNamesGLDoesNotKnowFailTheFrameCleanly)
{
    hostkit::InputTexture gone;
    std::string error;
    ASSERT_TRUE(gone.upload(picture, error)) << error;
    const GLuint deletedName = gone.texture();
    gone.release();

    const struct {
        const char* what;
        GLuint name;
    } cases[] = {{"deleted texture", deletedName}, {"never made", 987654}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ffgl::TextureDescriptor descriptor = input.descriptor();
        descriptor.Handle = c.name;
        EXPECT_TRUE(host.frame({descriptor}).failed());
        EXPECT_EQ(host.lastGLErrors(), "");
        EXPECT_EQ(host.lastStateChanges(), "");
    }
    frameReproducesThePicture();
}

// A float input with NaN and infinite texels: those pixels come out
// transparent, pixels away from them unchanged, and nothing non-finite
// reaches the host. (The input filters linearly, so a pixel next to a bad
// texel may see it too; such neighbours must be finite, nothing more.)
TEST_F(PassThroughTest, NonFiniteTexelsOfAFloatInputComeOutTransparent)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> values(static_cast<size_t>(kWidth) * kHeight * 4, 0.5f);
    const int bad[3][2] = {{1, 1}, {6, 3}, {11, 5}};
    const float poison[] = {nan, inf, -inf};
    for (int i = 0; i < 3; ++i)
        values[static_cast<size_t>(bad[i][1] * kWidth + bad[i][0]) * 4 + static_cast<size_t>(i)] = poison[i];
    hostkit::InputTexture floats;
    std::string error;
    ASSERT_TRUE(floats.uploadFloat(kWidth, kHeight, values, hostkit::InputTexture::FloatFormat::RGBA32F, error))
        << error;
    hostkit::Host floatHost{module};
    ASSERT_TRUE(floatHost.start(kWidth, kHeight, error, hostkit::OutputFramebuffer::Format::RGBA32F)) << error;
    EXPECT_TRUE(floatHost.frame({floats.descriptor()}).succeeded());
    const std::vector<float> out = floatHost.output().readFloat();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            int distance = kWidth;
            for (const auto& b : bad)
                distance = std::min(distance, std::max(std::abs(x - b[0]), std::abs(y - b[1])));
            for (int c = 0; c < 4; ++c) {
                const float v = out[static_cast<size_t>(y * kWidth + x) * 4 + static_cast<size_t>(c)];
                EXPECT_TRUE(std::isfinite(v)) << "pixel " << x << "," << y;
                if (distance == 0) {
                    EXPECT_EQ(v, 0.0f) << "bad texel " << x << "," << y;
                } else if (distance > 1) {
                    EXPECT_EQ(v, 0.5f) << "pixel " << x << "," << y;
                }
            }
        }
    floatHost.stop();
    floats.release();
    EXPECT_TRUE(vesktest::glOk());
}

} // namespace
