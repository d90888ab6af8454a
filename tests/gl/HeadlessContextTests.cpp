// The shared context itself: what every GL test relies on.

#include "GLFixture.h"

#include "gltoolkit/GL.h"

TEST(HeadlessContext, IsOpenGL41CoreAndCurrent)
{
    ASSERT_NE(vesktest::headlessGL().current(), nullptr);
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_TRUE(vesktest::glOk());
    // Mesa hands out the newest compatible version for a 4.1 request.
    EXPECT_GE(major * 10 + minor, 41);
    EXPECT_NE(profile & GL_CONTEXT_CORE_PROFILE_BIT, 0);
}
