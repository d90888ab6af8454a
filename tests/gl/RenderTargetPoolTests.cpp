// The shared pool of reduced-size targets: one target per context and size,
// living as long as some handle refers to it.

#include "GLFixture.h"

#include "framework/RenderTargetPool.h"
#include "gltoolkit/ScopedBindings.h"

#include "gltoolkit/GL.h"

#include <climits>
#include <string>

namespace {

using fx::PooledTargetHandle;
using fx::RenderTargetPool;

// Tests for the process-wide render target pool. Handles acquired in one context at one size share
// a single target and count references to it, and the last release deletes its GL objects. Asking
// for a new size moves the handle to another target, and each context gets its own entry. Bad
// sizes, or having no current context, make the acquire fail and leave the handle empty. Because
// the pool instance outlives each test, every test records `entryCount()` first and checks it
// against that baseline.
RenderTargetPool& pool() { return RenderTargetPool::instance(); }

GLint textureLevelParameter(GLuint texture, GLenum parameter)
{
    // The query reads level 0 of the bound `GL_TEXTURE_2D`, so the texture is bound for the length
    // of this scope. `value` stays 0 if the query writes nothing.
    ffglex::Scoped2DTextureBinding binding(texture);
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, parameter, &value);
    return value;
}

TEST(RenderTargetPool, HandlesInOneContextShareOneTargetUntilTheLastRelease)
{
    const std::size_t entriesBefore = pool().entryCount();
    PooledTargetHandle first, second;
    ASSERT_TRUE(fx::acquirePooledTarget(first, 40, 24));
    ASSERT_TRUE(fx::acquirePooledTarget(second, 40, 24));
    ASSERT_TRUE(vesktest::glOk());

    // Same context and the same 40x24 size give one shared target: one new entry holding two
    // references.
    EXPECT_EQ(first.target(), second.target());
    EXPECT_EQ(pool().entryCount(), entriesBefore + 1);
    EXPECT_EQ(pool().referenceCount(first), 2);
    EXPECT_EQ(first.width(), 40);
    EXPECT_EQ(first.height(), 24);
    const GLuint framebuffer = first.framebufferId();
    const GLuint texture = first.textureId();
    EXPECT_EQ(textureLevelParameter(texture, GL_TEXTURE_WIDTH), 40);
    EXPECT_EQ(textureLevelParameter(texture, GL_TEXTURE_HEIGHT), 24);
    EXPECT_EQ(textureLevelParameter(texture, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);

    // Asking again at the same size keeps the reference as it is.
    ASSERT_TRUE(fx::acquirePooledTarget(first, 40, 24));
    EXPECT_EQ(pool().referenceCount(first), 2);

    // `second` still refers to the target, so its framebuffer has to survive this release.
    fx::releasePooledTarget(first);
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(pool().referenceCount(second), 1);
    EXPECT_TRUE(glIsFramebuffer(framebuffer));

    fx::releasePooledTarget(second);
    EXPECT_TRUE(second.empty());
    // The last reference is gone: both the framebuffer and the texture are deleted, and the entry
    // count is back at the baseline.
    EXPECT_FALSE(glIsFramebuffer(framebuffer));
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_EQ(pool().entryCount(), entriesBefore);

    // `glOk()` below confirms that this second release of an empty handle raised no GL error.
    fx::releasePooledTarget(second); // an empty handle is left alone
    EXPECT_TRUE(vesktest::glOk());
}

TEST(RenderTargetPool, NewSizeMovesTheHandleAndFreesTheOldTarget)
{
    const std::size_t entriesBefore = pool().entryCount();
    PooledTargetHandle handle;
    ASSERT_TRUE(fx::acquirePooledTarget(handle, 32, 32));
    // The 32x32 target had only this handle, so moving to 48x16 frees it. The net change is +1
    // entry, not +2.
    ASSERT_TRUE(fx::acquirePooledTarget(handle, 48, 16));
    EXPECT_EQ(handle.width(), 48);
    EXPECT_EQ(textureLevelParameter(handle.textureId(), GL_TEXTURE_WIDTH), 48);
    EXPECT_EQ(pool().entryCount(), entriesBefore + 1);
    fx::releasePooledTarget(handle);
    EXPECT_EQ(pool().entryCount(), entriesBefore);
    EXPECT_TRUE(vesktest::glOk());
}

TEST(RenderTargetPool, TwoContextsGetTwoEntries)
{
    hostkit::HeadlessGL& gl = vesktest::headlessGL();
    std::string error;
    const hostkit::HeadlessGL::Context other = gl.createContext(error);
    ASSERT_NE(other, nullptr) << error;

    const std::size_t entriesBefore = pool().entryCount();
    PooledTargetHandle inPrimary, inOther;
    ASSERT_TRUE(fx::acquirePooledTarget(inPrimary, 24, 24));
    ASSERT_TRUE(gl.makeCurrent(other));
    // The same 24x24 size in another context still gives a distinct target, making two new entries
    // in total.
    ASSERT_TRUE(fx::acquirePooledTarget(inOther, 24, 24));
    EXPECT_TRUE(vesktest::glOk());
    EXPECT_NE(inPrimary.target(), inOther.target());
    EXPECT_EQ(pool().entryCount(), entriesBefore + 2);
    EXPECT_EQ(pool().referenceCount(inOther), 1);
    const GLuint otherFramebuffer = inOther.framebufferId();
    fx::releasePooledTarget(inOther);
    // This is checked while `other` is still current, since that is where `otherFramebuffer` was
    // made.
    EXPECT_FALSE(glIsFramebuffer(otherFramebuffer));
    EXPECT_TRUE(vesktest::glOk());

    // The primary context is made current before `other` is destroyed. Its own entry keeps its
    // single reference.
    ASSERT_TRUE(gl.makeCurrent(gl.primary()));
    gl.destroyContext(other);
    EXPECT_EQ(pool().referenceCount(inPrimary), 1);
    fx::releasePooledTarget(inPrimary);
    EXPECT_EQ(pool().entryCount(), entriesBefore);
    EXPECT_TRUE(vesktest::glOk());
}

TEST(RenderTargetPool, BadSizesFailCleanly)
{
    const std::size_t entriesBefore = pool().entryCount();
    struct Case {
        int width, height;
    };
    // Zero, negative, `INT_MIN`, very wide and `INT_MAX` by `INT_MAX` sizes, each of which the
    // test expects to be refused.
    const Case cases[] = {{0, 16}, {16, 0}, {-8, 16}, {16, INT_MIN}, {1 << 20, 16}, {INT_MAX, INT_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        PooledTargetHandle handle;
        ASSERT_TRUE(fx::acquirePooledTarget(handle, 16, 16));
        const GLuint previous = handle.framebufferId();
        // The handle lets go of its old target before it looks for the new one.
        EXPECT_FALSE(fx::acquirePooledTarget(handle, c.width, c.height));
        EXPECT_TRUE(handle.empty());
        EXPECT_EQ(handle.framebufferId(), 0u);
        // The 16x16 target was held only by this handle, so the failed acquire still leaves its
        // framebuffer deleted.
        EXPECT_FALSE(glIsFramebuffer(previous));
        EXPECT_EQ(pool().entryCount(), entriesBefore);
        EXPECT_TRUE(vesktest::glOk());
    }
}

TEST(RenderTargetPool, NoCurrentContextFails)
{
    hostkit::HeadlessGL& gl = vesktest::headlessGL();
    const std::size_t entriesBefore = pool().entryCount();
    PooledTargetHandle handle;
    gl.releaseCurrent();
    // The result is kept and checked only after the primary context is made current again, so that
    // a failed check does not leave later tests without a context.
    const bool acquired = fx::acquirePooledTarget(handle, 16, 16);
    ASSERT_TRUE(gl.makeCurrent(gl.primary()));
    EXPECT_FALSE(acquired);
    EXPECT_TRUE(handle.empty());
    EXPECT_EQ(pool().entryCount(), entriesBefore);
}

} // namespace
