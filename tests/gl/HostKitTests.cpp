// The host kit's own GL helpers, which every frame test trusts: the state
// snapshot must notice each change it claims to watch, and pictures must
// survive the trip into a texture and back out of an output framebuffer.

#include "GLFixture.h"
#include "ModuleTestSupport.h"
#include "TestEffectParams.h"

#include "programs/kit/FrameDriver.h"
#include "programs/kit/GLStateSnapshot.h"
#include "programs/kit/Host.h"
#include "programs/kit/InputTexture.h"
#include "programs/kit/OutputFramebuffer.h"
#include "programs/kit/SavedBindings.h"

#include "gltoolkit/GL.h"
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

using hostkit::GLStateSnapshot;

TEST(HostKit, SnapshotReportsEveryWatchedChange)
{
    // All names start at 0, so the deletes at the end are harmless for any name that was never
    // generated.
    GLuint texture = 0, framebuffer = 0, vertexArray = 0, buffer = 0, sampler = 0;
    glGenSamplers(1, &sampler);
    glGenTextures(1, &texture);
    // Binding the generated name once creates it as a 2D texture; unbinding returns unit 0 to its
    // default.
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer);
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &buffer);
    ASSERT_TRUE(vesktest::glOk());

    struct Case {
        const char* expected; // text the difference must contain
        std::function<void()> change;
        std::function<void()> undo;
    };
    GLint viewport[4];
    // Saved because the initial viewport depends on the context, so the undo writes it back
    // exactly.
    glGetIntegerv(GL_VIEWPORT, viewport);
    const Case cases[] = {
        {"draw framebuffer", [&] { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer); },
         [] { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0); }},
        {"read framebuffer", [&] { glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer); },
         [] { glBindFramebuffer(GL_READ_FRAMEBUFFER, 0); }},
        {"viewport", [] { glViewport(1, 2, 3, 4); },
         [&] { glViewport(viewport[0], viewport[1], viewport[2], viewport[3]); }},
        {"active texture unit", [] { glActiveTexture(GL_TEXTURE7); }, [] { glActiveTexture(GL_TEXTURE0); }},
        {"2D texture on unit 0", [&] { glBindTexture(GL_TEXTURE_2D, texture); },
         [] { glBindTexture(GL_TEXTURE_2D, 0); }},
        {"2D texture on unit 15",
         [&] {
             glActiveTexture(GL_TEXTURE15);
             glBindTexture(GL_TEXTURE_2D, texture);
             glActiveTexture(GL_TEXTURE0);
         },
         [] {
             glActiveTexture(GL_TEXTURE15);
             glBindTexture(GL_TEXTURE_2D, 0);
             glActiveTexture(GL_TEXTURE0);
         }},
        {"vertex array", [&] { glBindVertexArray(vertexArray); }, [] { glBindVertexArray(0); }},
        {"array buffer", [&] { glBindBuffer(GL_ARRAY_BUFFER, buffer); }, [] { glBindBuffer(GL_ARRAY_BUFFER, 0); }},
        {"blend enabled", [] { glEnable(GL_BLEND); }, [] { glDisable(GL_BLEND); }},
        {"depth test enabled", [] { glEnable(GL_DEPTH_TEST); }, [] { glDisable(GL_DEPTH_TEST); }},
        {"scissor test enabled", [] { glEnable(GL_SCISSOR_TEST); }, [] { glDisable(GL_SCISSOR_TEST); }},
        {"cull face enabled", [] { glEnable(GL_CULL_FACE); }, [] { glDisable(GL_CULL_FACE); }},
        {"clear colour", [] { glClearColor(0.5f, 0.0f, 0.0f, 1.0f); }, [] { glClearColor(0, 0, 0, 0); }},
        {"stencil test enabled", [] { glEnable(GL_STENCIL_TEST); }, [] { glDisable(GL_STENCIL_TEST); }},
        {"sRGB framebuffer enabled", [] { glEnable(GL_FRAMEBUFFER_SRGB); }, [] { glDisable(GL_FRAMEBUFFER_SRGB); }},
        {"rasterizer discard enabled", [] { glEnable(GL_RASTERIZER_DISCARD); },
         [] { glDisable(GL_RASTERIZER_DISCARD); }},
        {"primitive restart enabled", [] { glEnable(GL_PRIMITIVE_RESTART); }, [] { glDisable(GL_PRIMITIVE_RESTART); }},
        {"colour logic op enabled", [] { glEnable(GL_COLOR_LOGIC_OP); }, [] { glDisable(GL_COLOR_LOGIC_OP); }},
        {"colour write mask", [] { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE); },
         [] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }},
        {"polygon mode", [] { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); },
         [] { glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); }},
        {"pixel unpack buffer", [&] { glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer); },
         [] { glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0); }},
        {"pixel pack buffer", [&] { glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer); },
         [] { glBindBuffer(GL_PIXEL_PACK_BUFFER, 0); }},
        {"unpack alignment", [] { glPixelStorei(GL_UNPACK_ALIGNMENT, 1); }, [] { glPixelStorei(GL_UNPACK_ALIGNMENT, 4); }},
        {"unpack row length", [] { glPixelStorei(GL_UNPACK_ROW_LENGTH, 9); },
         [] { glPixelStorei(GL_UNPACK_ROW_LENGTH, 0); }},
        {"pack alignment", [] { glPixelStorei(GL_PACK_ALIGNMENT, 8); }, [] { glPixelStorei(GL_PACK_ALIGNMENT, 4); }},
        {"pack row length", [] { glPixelStorei(GL_PACK_ROW_LENGTH, 9); }, [] { glPixelStorei(GL_PACK_ROW_LENGTH, 0); }},
        {"sampler on unit 11", [&] { glBindSampler(11, sampler); }, [] { glBindSampler(11, 0); }},
    };
    for (const Case& c : cases) {
        // A fresh snapshot per case; the undo check below also guarantees the next case starts
        // from the same state.
        const GLStateSnapshot before = GLStateSnapshot::capture();
        c.change();
        const std::string changed = before.differencesNow();
        // The report may list more than one item; it only has to contain the expected text.
        EXPECT_NE(changed.find(c.expected), std::string::npos) << c.expected << " missed; got: " << changed;
        c.undo();
        EXPECT_EQ(before.differencesNow(), "") << c.expected;
        ASSERT_TRUE(vesktest::glOk()) << c.expected;
    }
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    glDeleteSamplers(1, &sampler);
    EXPECT_TRUE(vesktest::glOk());
}

TEST(HostKit, OutputClearsAndReadsBackWithoutDisturbingState)
{
    hostkit::OutputFramebuffer output;
    std::string error;
    const GLStateSnapshot before = GLStateSnapshot::capture();
    // Odd sizes make any row padding or off-by-one in the readback show up.
    ASSERT_TRUE(output.create(7, 5, error)) << error;
    output.clear(1.0f, 0.5f, 0.0f, 1.0f);
    const hostkit::RGBAImage image = output.read();
    // Create, clear and read all happen inside one snapshot, so none of them may leave a binding
    // or value changed.
    EXPECT_EQ(before.differencesNow(), "");
    ASSERT_EQ(image.width, 7);
    ASSERT_EQ(image.height, 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            const std::uint8_t* p = image.at(x, y);
            // 1.0 converts to exactly 255.
            ASSERT_EQ(p[0], 255);
            // 0.5 lands on 127 or 128 depending on the driver's rounding.
            ASSERT_NEAR(p[1], 128, 1);
            ASSERT_EQ(p[2], 0);
            ASSERT_EQ(p[3], 255);
        }
    }
    output.release();
    EXPECT_TRUE(vesktest::glOk());

    // Zero, negative and 1 << 20 = 1048576 wide are each refused, and the check after them
    // requires that refusing leaves no GL error queued.
    for (auto size : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-1, 5}, std::pair{1 << 20, 4}})
        EXPECT_FALSE(output.create(size.first, size.second, error)) << size.first << "x" << size.second;
    EXPECT_TRUE(vesktest::glOk());
}

GLuint linkedProgram()
{
    // The smallest shaders that link under 4.1 core; compile and link results are not checked.
    const char* vertex = "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    const char* fragment = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    const GLuint program = glCreateProgram();
    for (auto [kind, text] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
        const GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        // Deleting an attached shader only marks it; it is freed along with the program.
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    return program;
}

// Every kit call (and every frame the frame driver sends) runs inside saved
// bindings; whatever changes inside comes back, including the active texture
// unit, the texture bound on it and the program in use.
TEST(HostKit, SavedBindingsPutBackWhatTheScopeChanged)
{
    const GLuint program = linkedProgram();
    GLuint textures[2] = {};
    glGenTextures(2, textures);
    for (GLuint t : textures) {
        glBindTexture(GL_TEXTURE_2D, t);
        // Gives each texture a 1 × 1 RGBA8 store with no data, so binding one is a real change of
        // texture.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    ASSERT_TRUE(vesktest::glOk());
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"another active unit", [] { glActiveTexture(GL_TEXTURE5); }},
        {"a program in use", [&] { glUseProgram(program); }},
        {"no program in use", [] { glUseProgram(0); }},
        {"another texture on another unit",
         [&] {
             glActiveTexture(GL_TEXTURE6);
             glBindTexture(GL_TEXTURE_2D, textures[1]);
         }},
        {"another texture on the active unit", [&] { glBindTexture(GL_TEXTURE_2D, textures[1]); }},
        {"all at once",
         [&] {
             glUseProgram(0);
             glActiveTexture(GL_TEXTURE2);
             glBindTexture(GL_TEXTURE_2D, textures[1]);
             glClearColor(0.5f, 0.25f, 0.0f, 1.0f);
             glEnable(GL_SCISSOR_TEST);
         }},
    };
    // Both ways round: the host had a program and unit 3 active, or the defaults.
    for (bool hostSetUp : {true, false}) {
        // In the set-up case unit 3 is active, holds the first texture and the program is in use.
        glActiveTexture(hostSetUp ? GL_TEXTURE3 : GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, hostSetUp ? textures[0] : 0);
        glUseProgram(hostSetUp ? program : 0);
        for (const Case& c : cases) {
            const GLStateSnapshot before = GLStateSnapshot::capture();
            {
                hostkit::SavedBindings saved;
                // The change happens inside the scope, so leaving the braces is what must bring
                // everything back.
                c.change();
            }
            EXPECT_EQ(before.differencesNow(), "")
                << c.what << (hostSetUp ? ", host with a program and unit 3 active" : ", default host");
            ASSERT_TRUE(vesktest::glOk()) << c.what;
            // Undoes what the kit missed, so the next case starts clean.
            glUseProgram(static_cast<GLuint>(before.program));
            // Unit 6 is reset explicitly because one case binds a texture there.
            glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + 6));
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(before.texture2D[6]));
            glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + before.activeTextureUnit));
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(before.texture2D[before.activeTextureUnit]));
        }
    }
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(2, textures);
    glDeleteProgram(program);
    EXPECT_TRUE(vesktest::glOk());
}

TEST(HostKit, InputTextureSitsInTheLowerLeftOfItsHardwareSize)
{
    hostkit::RGBAImage picture(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            std::uint8_t* p = picture.at(x, y);
            // Red rises by 10 per column (0, 10, 20) and green by 1 per row (100, 101), so each
            // texel is distinct.
            p[0] = static_cast<std::uint8_t>(10 * x);
            p[1] = static_cast<std::uint8_t>(100 + y);
            p[2] = 7;
            p[3] = 255;
        }
    hostkit::InputTexture input;
    std::string error;
    const GLStateSnapshot before = GLStateSnapshot::capture();
    // A 3 × 2 picture in an 8 × 4 hardware texture.
    ASSERT_TRUE(input.upload(picture, error, 8, 4)) << error;
    EXPECT_EQ(before.differencesNow(), "");
    const ffgl::TextureDescriptor d = input.descriptor();
    EXPECT_EQ(d.Width, 3u);
    EXPECT_EQ(d.Height, 2u);
    EXPECT_EQ(d.HardwareWidth, 8u);
    EXPECT_EQ(d.HardwareHeight, 4u);
    EXPECT_EQ(d.Handle, input.texture());

    std::vector<std::uint8_t> texels(8 * 4 * 4);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, input.texture());
    // Rows are 8 × 4 = 32 bytes, so alignment does not change the layout here; it is set to 1 and
    // then back to GL's default of 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    ASSERT_TRUE(vesktest::glOk());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            // Texel (x, y) starts at byte (y × 8 + x) × 4: texel (2, 1) is at byte 40.
            const std::uint8_t* texel = &texels[static_cast<size_t>(y * 8 + x) * 4];
            // Picture row 0 is texture row 0, GL's bottom row, and every texel outside the 3 × 2
            // corner must read zero.
            const bool inside = x < 3 && y < 2;
            const std::vector<std::uint8_t> expected =
                inside ? std::vector<std::uint8_t>(picture.at(x, y), picture.at(x, y) + 4) : std::vector<std::uint8_t>(4, 0);
            EXPECT_EQ(std::vector<std::uint8_t>(texel, texel + 4), expected) << x << "," << y;
        }
    input.release();

    // A hardware width of 2 is narrower than the 3-pixel picture and is refused.
    EXPECT_FALSE(input.upload(picture, error, 2, 4)) << "hardware smaller than the picture";
    EXPECT_FALSE(input.upload(hostkit::RGBAImage(), error)) << "empty picture";
    EXPECT_TRUE(vesktest::glOk());
}

TEST(HostKit, HostSendsTimeBeatAndParametersBeforeEachFrame)
{
    hostkit::Module& module = vesktest::testModule();
    hostkit::Host host(module);
    std::string error;
    ASSERT_TRUE(host.start(16, 8, error)) << error;
    host.setParameter(testeffect::kAmount, 0.75f);
    host.setText(testeffect::kCaption, "abc");
    // Index 99 is set to check that a parameter the module refuses is still sent and then
    // reported.
    host.setParameter(99, 1.0f);
    EXPECT_EQ(host.frame({}).raw, ffgl::FF_SUCCESS);
    // The log shows the order: start, the clock as time then beat, each parameter in the order set
    // (the refused one included), then activate and frame.
    EXPECT_EQ(vesktest::callLog(module, host.instance()), "start;time;beat;float 0;text 2;float 99;activate;frame");
    EXPECT_EQ(host.lastRejectedParameters(), std::vector<ffgl::FFUInt32>{99});
    EXPECT_EQ(host.lastStateChanges(), "");
    EXPECT_EQ(host.lastGLErrors(), "");
    EXPECT_STREQ(module.getParameter(host.instance(), testeffect::kCaption).asText(), "abc");

    // 120 bpm in 4/4: a bar lasts two seconds.
    for (int frame = 1; frame < 30; ++frame)
        host.frame({});
    // At 120 bpm in 4/4 a bar lasts 2 s, so at 0.5 s the bar phase is 0.5 / 2 = 0.25.
    EXPECT_NEAR(host.time(), 0.5, 1e-9);
    EXPECT_NEAR(host.barPhase(), 0.25f, 1e-6f);
    // Parameters are sent once, so later frames report nothing refused.
    EXPECT_TRUE(host.lastRejectedParameters().empty()) << "parameters are sent once";

    EXPECT_EQ(host.resize(32, 24, error).raw, ffgl::FF_SUCCESS);
    EXPECT_EQ(host.output().width(), 32);
    const std::string log = vesktest::callLog(module, host.instance());
    // The last log entry must be the resize with its new size.
    EXPECT_EQ(log.substr(log.rfind(';') + 1), "resize 32x24");
    host.stop();
    // Stopping clears the instance and invalidates the output framebuffer.
    EXPECT_EQ(host.instance(), nullptr);
    EXPECT_FALSE(host.output().valid());
    EXPECT_TRUE(vesktest::glOk());
}

// A strict host's frame (vesk-validate's): what the host does around code 17
// is told apart from what the module does.
TEST(HostKit, PlayedFrameKeepsTheHostsConductApartFromTheModules)
{
    hostkit::Module& module = vesktest::testModule();
    hostkit::FrameDriver driver(module, hostkit::FrameDriver::Format::RGBA8, true);
    std::string error;
    ASSERT_TRUE(driver.start(16, 8, error)) << error;
    using Colour = std::array<float, 4>;

    // A null record fails, and the layer keeps the colour the host cleared it to.
    hostkit::HostFrame frame;
    frame.conduct.fill = Colour{1.0f, 0.0f, 1.0f, 1.0f};
    // A frame with no record must fail.
    EXPECT_TRUE(driver.play(frame).reply.failed());
    // The pixel at (3, 2) still holds the host's magenta fill, so nothing was drawn.
    EXPECT_EQ(driver.readPixel(3, 2), (Colour{1.0f, 0.0f, 1.0f, 1.0f}));

    // The clock, then the parameters, then the frame. State the host leaves
    // set and puts back itself, an error of its setup and one it leaves
    // queued are the host's, not the module's.
    const hostkit::FrameInputs none({});
    // An empty input list still yields a record, so the frame can succeed.
    frame.record = none.record();
    frame.clock = hostkit::HostClock{2.0, 90.0f, 0.5f};
    frame.sendParameters = [&] { module.setFloat(driver.instance(), testeffect::kAmount, 1.0f); };
    frame.conduct.leaveState = [] {
        glEnable(GL_BLEND);
        // GL_NONE is not a capability, so this raises GL_INVALID_ENUM (0x0500) during the host's
        // own setup.
        glEnable(GL_NONE);
    };
    frame.conduct.resetState = [] { glDisable(GL_BLEND); };
    frame.conduct.queueError = true;
    const hostkit::FrameReport report = driver.play(frame);
    EXPECT_TRUE(report.reply.succeeded());
    const std::string log = vesktest::callLog(module, driver.instance());
    // Only the entries from the last "time" on are compared, since the failed frame logged earlier
    // calls.
    EXPECT_EQ(log.substr(log.rfind("time")), "time;beat;float 0;activate;frame");
    EXPECT_EQ(report.errorsBefore, "0x0500") << "the host's own setup";
    EXPECT_EQ(report.hostQueued, "0x0500");
    // The error the host left queued must survive the frame: the report shows it rather than
    // clearing it.
    EXPECT_EQ(report.glErrors, "0x0500") << "the queued error is still there";
    EXPECT_EQ(report.stateChanges, "");
    EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "the host's reset ran";
    // The pixel reads green only if the Amount set by sendParameters arrived before the frame
    // call.
    EXPECT_EQ(driver.readPixel(3, 2), (Colour{0.0f, 1.0f, 0.0f, 1.0f})) << "drawn at the Amount sent before the frame";
    driver.stop();
    EXPECT_TRUE(vesktest::glOk());
}

} // namespace
