// A host may hand over a texture of any target as a frame's input. Through
// plugMain, Vesk Goo (the effect framework's frame) and the pass-through
// module (the quick-start effect's frame) fail such a frame without leaving a
// GL error, and an error the host had queued before the call is still there
// afterwards, alone; the host's state is as it was and good frames follow.

#include "GLFixture.h"
#include "ModuleTestSupport.h"

#include "gltoolkit/GL.h"
#include "programs/kit/GLStateSnapshot.h"
#include "programs/kit/InputTexture.h"
#include "programs/kit/Module.h"
#include "programs/kit/OutputFramebuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Every size in the test is 16: the output framebuffer, its viewport, the good input picture and
// each other-target texture's width and height.
constexpr int kSize = 16;

// A texture target other than plain 2D, with a call that gives level 0 storage; that call must run
// while a texture is bound to `target`.
struct OtherTexture {
    const char* what;
    GLenum target;
    std::function<void()> allocate; // with the texture bound to `target`
};

// Built once on first use; each entry allocates level 0 with null data, so the storage exists but
// holds no set contents.
const std::vector<OtherTexture>& otherTextures()
{
    static const std::vector<OtherTexture> list = {
        {"3D", GL_TEXTURE_3D,
         [] { glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, kSize, kSize, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); }},
        {"2D array", GL_TEXTURE_2D_ARRAY,
         [] {
             glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, kSize, kSize, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
         }},
        {"cube map", GL_TEXTURE_CUBE_MAP,
         [] {
             // Relies on the six cube-face enums being consecutive from POSITIVE_X to NEGATIVE_Z.
             for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face)
                 glTexImage2D(face, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
         }},
        {"rectangle", GL_TEXTURE_RECTANGLE,
         [] {
             glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
         }},
        {"1D", GL_TEXTURE_1D,
         [] { glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); }},
        {"2D multisample", GL_TEXTURE_2D_MULTISAMPLE,
         [] { glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 4, GL_RGBA8, kSize, kSize, GL_TRUE); }},
    };
    return list;
}

// An error the host leaves queued before a frame; `code` is exactly what must remain in the queue
// afterwards, and the "none" entry expects an empty string.
struct QueuedError {
    const char* what;
    std::string code; // as hostkit::takeGLErrors writes it
    std::function<void()> raise;
};

const std::vector<QueuedError>& queuedErrors()
{
    static const std::vector<QueuedError> list = {
        {"none", "", [] {}},
        {"GL_INVALID_ENUM", "0x0500", [] { glEnable(GL_NONE); }},
        {"GL_INVALID_VALUE", "0x0501", [] { glLineWidth(-1.0f); }},
        {"GL_INVALID_OPERATION", "0x0502", [] { glEndQuery(GL_SAMPLES_PASSED); }},
        {"GL_INVALID_FRAMEBUFFER_OPERATION", "0x0506",
         [] {
             // A framebuffer with no attachments is incomplete, so glClear on it raises 0x0506;
             // the previous binding is restored and the framebuffer deleted, so that error is the
             // only trace left.
             GLint previous = 0;
             glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
             GLuint empty = 0;
             glGenFramebuffers(1, &empty);
             glBindFramebuffer(GL_DRAW_FRAMEBUFFER, empty);
             glClear(GL_COLOR_BUFFER_BIT);
             glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
             glDeleteFramebuffers(1, &empty);
         }},
    };
    return list;
}

// Each other-target texture is paired with each queued error (six times five, thirty frames that
// must fail), then five good frames must succeed; a failed ASSERT returns only from this function.
void checkModule(const hostkit::Module& module, const char* moduleName)
{
    SCOPED_TRACE(moduleName);
    std::string error;
    hostkit::OutputFramebuffer output;
    ASSERT_TRUE(output.create(kSize, kSize, error)) << error;
    hostkit::RGBAImage picture(kSize, kSize);
    // Every byte, alpha included, is 200, so the good input is uniform and opaque.
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = 200;
    hostkit::InputTexture good;
    ASSERT_TRUE(good.upload(picture, error)) << error;
    const hostkit::Reply made = module.instantiate(output.viewport());
    ASSERT_FALSE(made.failed());
    void* instance = made.asPointer();

    // Saved here and restored after all frames, so the host's draw binding is the same on leaving.
    GLint previousFramebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer());
    glViewport(0, 0, kSize, kSize);
    // The queue must be empty here, otherwise the first frame's check would also see an earlier
    // error.
    ASSERT_TRUE(vesktest::glOk());

    // One frame with `input`, `queued` left in the error queue just before it.
    auto frame = [&](ffgl::TextureDescriptor input, const QueuedError& queued, bool mustSucceed,
                     const std::string& what) {
        SCOPED_TRACE(what + ", host error queued: " + queued.what);
        // Captured before `raise`, so the raising code and the frame together must leave every
        // recorded state item unchanged.
        const hostkit::GLStateSnapshot before = hostkit::GLStateSnapshot::capture();
        queued.raise();
        const hostkit::Reply reply = module.processFrame(instance, {input}, output.framebuffer());
        // Reading drains the queue, so each frame starts with only its own queued error.
        const std::string errors = hostkit::takeGLErrors();
        EXPECT_EQ(reply.succeeded(), mustSucceed);
        // Equality proves both things: the frame added no error, and it did not consume the
        // host's.
        EXPECT_EQ(errors, queued.code) << "the error queue after the frame";
        EXPECT_EQ(before.differencesNow(), "");
    };

    for (const OtherTexture& other : otherTextures()) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(other.target, texture);
        other.allocate();
        // Unbound again so that the texture is reachable only through the descriptor's Handle.
        glBindTexture(other.target, 0);
        ASSERT_TRUE(vesktest::glOk()) << other.what;
        // Only Handle is replaced, so the other fields still describe a valid 16 x 16 input.
        ffgl::TextureDescriptor input = good.descriptor();
        input.Handle = texture;
        for (const QueuedError& queued : queuedErrors())
            frame(input, queued, false, std::string("a ") + other.what + " texture");
        glDeleteTextures(1, &texture);
    }
    // Good frames still draw, and leave a queued error alone too.
    for (const QueuedError& queued : queuedErrors())
        frame(good.descriptor(), queued, true, "a 2D texture");

    // Restores the draw binding saved before the frames, before the instance is torn down.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    EXPECT_EQ(module.deinstantiate(instance).raw, ffgl::FF_SUCCESS);
    good.release();
    output.release();
    EXPECT_TRUE(vesktest::glOk());
}

TEST(InputTarget, TexturesOfOtherTargetsFailTheFrameAndLeaveTheHostsErrorQueueAsItWas)
{
    // Both modules go through the same checks; the pass-through module is loaded from disk first.
    checkModule(vesktest::veskGoo(), "Vesk Goo");
    hostkit::Module passThrough;
    std::string error;
    ASSERT_TRUE(passThrough.load(VESK_PASSTHROUGH_MODULE_PATH, error)) << error;
    checkModule(passThrough, "pass-through");
}

} // namespace
