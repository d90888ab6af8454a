// The GL toolkit on its own: the shared program cache, compile failures,
// render targets, scoped bindings and the quad, in the fixture's context.

#include "GLFixture.h"
#include "GLHook.h"

#include "gltoolkit/FullScreenQuad.h"
#include "gltoolkit/ProgramCache.h"
#include "gltoolkit/RenderTarget.h"
#include "gltoolkit/ScopedBindings.h"
#include "gltoolkit/ShaderProgram.h"

#include "gltoolkit/GL.h"

#include <functional>
#include <set>
#include <string>

namespace {

using ffglex::glInteger;
using ffglex::ProgramCache;
using ffglex::ShaderProgram;

// The vertex stage every program in these tests uses: it passes the attribute at location 0
// through as the position, so any fragment text below links against it.
const char* const kVertex = "#version 410 core\n"
                            "layout( location = 0 ) in vec4 vPosition;\n"
                            "void main() { gl_Position = vPosition; }\n";

// Each test builds its own fragment text so cache entries of other tests
// never answer for it.
std::string fragmentNamed(const char* tag)
{
    // The tag only lands in a GLSL line comment, so it changes the source text without changing
    // what the shader does; fragmentNamed("x") puts "// x" right after the version line, and every
    // result declares the uniform "level".
    return std::string("#version 410 core\n"
                       "// ") +
           tag +
           "\n"
           "out vec4 fragColor;\n"
           "uniform float level;\n"
           "void main() { fragColor = vec4(level); }\n";
}

// Two ShaderPrograms built from identical sources while one context is current must get one GL
// program and one cache entry with two users; the program is deleted only when the second of them
// releases.
TEST(ProgramCacheTest, SameSourcesInOneContextShareOneProgramUntilTheLastUserReleases)
{
    const std::string fragment = fragmentNamed("shared in one context");
    // The cache is a process-wide singleton that may hold entries from earlier tests, so only the
    // difference from this starting count is checked.
    const size_t entriesBefore = ProgramCache::Instance().EntryCount();
    ShaderProgram first, second;
    ASSERT_TRUE(first.Compile(kVertex, fragment.c_str()));
    ASSERT_TRUE(second.Compile(kVertex, fragment.c_str()));
    ASSERT_TRUE(vesktest::glOk());

    const GLuint program = first.GetProgramId();
    EXPECT_EQ(second.GetProgramId(), program);
    ASSERT_NE(first.GetCacheEntry(), nullptr);
    EXPECT_EQ(first.GetCacheEntry(), second.GetCacheEntry());
    EXPECT_EQ(first.GetCacheEntry()->users, 2);
    EXPECT_EQ(ProgramCache::Instance().EntryCount(), entriesBefore + 1);

    // Releasing one user zeroes that object's id but must leave the GL program alive for the
    // other, with the user count going from 2 to 1.
    first.Release();
    EXPECT_EQ(first.GetProgramId(), 0u);
    EXPECT_TRUE(glIsProgram(program));
    EXPECT_EQ(second.GetCacheEntry()->users, 1);

    second.Release();
    // With the last user gone, glIsProgram reports false, so the cache deleted the program and
    // dropped its entry.
    EXPECT_FALSE(glIsProgram(program));
    EXPECT_EQ(ProgramCache::Instance().EntryCount(), entriesBefore);
    EXPECT_TRUE(vesktest::glOk());
}

// Identical sources compiled in two contexts must give two separate entries, each with one user,
// and the entry count must grow by two.
TEST(ProgramCacheTest, SameSourcesInTwoContextsMakeTwoEntries)
{
    hostkit::HeadlessGL& gl = vesktest::headlessGL();
    std::string error;
    // A second context from the fixture's HeadlessGL; a null result carries the reason in error.
    hostkit::HeadlessGL::Context other = gl.createContext(error);
    ASSERT_NE(other, nullptr) << error;

    const std::string fragment = fragmentNamed("one per context");
    const size_t entriesBefore = ProgramCache::Instance().EntryCount();
    ShaderProgram inPrimary, inOther;
    ASSERT_TRUE(inPrimary.Compile(kVertex, fragment.c_str()));
    // Compiled while the other context is current, so its entry belongs to that context and not to
    // the primary one.
    ASSERT_TRUE(gl.makeCurrent(other));
    ASSERT_TRUE(inOther.Compile(kVertex, fragment.c_str()));
    ASSERT_TRUE(vesktest::glOk());

    EXPECT_NE(inPrimary.GetCacheEntry(), inOther.GetCacheEntry());
    EXPECT_EQ(inOther.GetCacheEntry()->users, 1);
    EXPECT_EQ(inPrimary.GetCacheEntry()->users, 1);
    EXPECT_EQ(ProgramCache::Instance().EntryCount(), entriesBefore + 2);

    // Released while its own context is still current, so the delete reaches the context that
    // holds the program, before that context is destroyed.
    inOther.Release();
    EXPECT_TRUE(vesktest::glOk());
    // The primary context is made current again before the other is destroyed, because the fixture
    // keeps the primary current between tests.
    ASSERT_TRUE(gl.makeCurrent(gl.primary()));
    gl.destroyContext(other);
    // Destroying the other context must leave the primary's entry ready.
    EXPECT_TRUE(inPrimary.IsReady());
    inPrimary.Release();
    EXPECT_EQ(ProgramCache::Instance().EntryCount(), entriesBefore);
    EXPECT_TRUE(vesktest::glOk());
}

// Every shader (or program) name in use, found by asking about each name up
// to a little past the next free one: drivers hand out either the next
// number or the lowest free one, so this bound covers both.
std::set<GLuint> liveNames(PFNGLISSHADERPROC isName)
{
    // Creating and deleting one shader tells which name the driver hands out next; with a probe of
    // 12, names 1 to 75 are asked about.
    const GLuint probe = glCreateShader(GL_FRAGMENT_SHADER);
    glDeleteShader(probe);
    std::set<GLuint> names;
    for (GLuint name = 1; name < probe + 64; ++name)
        if (isName(name))
            names.insert(name);
    return names;
}

// Counts every match, overlapping ones too, because each search resumes one character after the
// last hit; "aa" occurs twice in "aaa".
int occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Each failing case must make Compile return false, print exactly one log line starting with its
// stage's prefix, leave id 0 and no cache entry, and leave no shader or program names behind.
TEST(ShaderProgramTest, CompileFailureLogsOneLineAndLeavesNoGLObjects)
{
    struct Case {
        const char* what;
        const char* vertex;
        const char* fragment;
        const char* prefix;
    };
    const Case cases[] = {
        {"fragment syntax error", kVertex, "#version 410 core\nout vec4 fragColor;\nvoid main() { fragColor = ; }\n",
         "Fragment Shader error: "},
        {"vertex syntax error", "#version 410 core\nvoid main() { gl_Position = vec4(1) }\n",
         "#version 410 core\nout vec4 fragColor;\nvoid main() { fragColor = vec4(1); }\n", "Vertex Shader error: "},
        // A function declared but never defined fails only at link time,
        // which is reported with the fragment prefix.
        {"link failure", kVertex,
         "#version 410 core\nout vec4 fragColor;\nfloat missing();\n"
         "void main() { fragColor = vec4(missing()); }\n",
         "Fragment Shader error: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Names taken before the compile, so any shader or program the failed compile created but
        // did not delete shows up as a difference afterwards.
        const std::set<GLuint> shadersBefore = liveNames(glIsShader);
        const std::set<GLuint> programsBefore = liveNames(glIsProgram);
        ShaderProgram program;
        // The error log is printed to stdout, so it is captured here and checked below.
        testing::internal::CaptureStdout();
        const bool compiled = program.Compile(c.vertex, c.fragment);
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(vesktest::glOk());

        EXPECT_FALSE(compiled);
        EXPECT_EQ(program.GetProgramId(), 0u);
        EXPECT_EQ(program.GetCacheEntry(), nullptr);
        ASSERT_FALSE(log.empty());
        // rfind with position 0 can only match at the start, so this checks that the log begins
        // with the prefix.
        EXPECT_EQ(log.rfind(c.prefix, 0), 0u) << log;
        // One DebugLog line; the driver's own log inside it may end with a
        // line break of its own.
        EXPECT_EQ(occurrences(log, "Shader error: "), 1) << log;
        EXPECT_EQ(log.back(), '\n');
        EXPECT_EQ(liveNames(glIsShader), shadersBefore);
        EXPECT_EQ(liveNames(glIsProgram), programsBefore);
        // Releasing a program whose compile failed must raise no GL error.
        program.Release();
        EXPECT_TRUE(vesktest::glOk());
    }
}

// A fragment source that is empty or null makes Compile fail, yet the program compiled earlier
// stays in place with its one cache user.
TEST(ShaderProgramTest, MissingFragmentSourceKeepsTheExistingProgram)
{
    const std::string fragment = fragmentNamed("kept on empty fragment");
    ShaderProgram program;
    ASSERT_TRUE(program.Compile(kVertex, fragment.c_str()));
    const GLuint id = program.GetProgramId();
    const char* const missing[] = {"", nullptr};
    for (const char* source : missing) {
        EXPECT_FALSE(program.Compile(kVertex, source));
        EXPECT_EQ(program.GetProgramId(), id);
        EXPECT_TRUE(glIsProgram(id));
        // The failed call neither added nor removed a user of the existing entry.
        EXPECT_EQ(program.GetCacheEntry()->users, 1);
    }
    program.Release();
    EXPECT_FALSE(glIsProgram(id));
    EXPECT_TRUE(vesktest::glOk());
}

// Counts the loader's calls to glGetUniformLocation.
int uniformLookups = 0;
using UniformLookup = vesktest::GLHook<glad_glGetUniformLocation>;
// Counts each call, then passes it to the entry point that the hook replaced, so the answers stay
// the driver's own.
GLint GLAPIENTRY countingGetUniformLocation(GLuint program, const GLchar* name)
{
    ++uniformLookups;
    return UniformLookup::real(program, name);
}

// UniformLocation remembers its answers, misses (-1) included: two lookups of each of two names
// reach GL only twice.
TEST(ShaderProgramTest, UnknownUniformIsMinusOneAndAskedOnlyOnce)
{
    const std::string fragment = fragmentNamed("uniform lookups");
    ShaderProgram program;
    ASSERT_TRUE(program.Compile(kVertex, fragment.c_str()));

    uniformLookups = 0;
    GLint first = 0, second = 0, known = 0;
    {
        // The hook lives only in this block; its destructor puts the loader's entry point back, so
        // GL calls after the block are not counted.
        const UniformLookup counting(&countingGetUniformLocation);
        first = program.UniformLocation("notInTheShader");
        second = program.UniformLocation("notInTheShader");
        known = program.UniformLocation("level");
        program.UniformLocation("level");
    }

    EXPECT_EQ(first, -1);
    EXPECT_EQ(second, -1);
    EXPECT_GE(known, 0);
    // One GL lookup per distinct name; each name's repeat is answered without asking GL again.
    EXPECT_EQ(uniformLookups, 2);
    {
        // Setting a uniform the program lacks is not an error.
        ffglex::ScopedProgramUse use(program.GetProgramId());
        // GL ignores uniform calls at location -1, so the glOk check below must find no error.
        program.SetUniform("notInTheShader", 1.0f);
    }
    EXPECT_TRUE(vesktest::glOk());
    program.Release();
}

// Releases all three targets after every test, created or not, and binds the default framebuffer
// again, so no test inherits another's bindings.
class RenderTargetTest : public testing::Test {
protected:
    void TearDown() override
    {
        for (ffglex::RenderTarget* target : {&a, &b, &c})
            target->Release();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        EXPECT_TRUE(vesktest::glOk());
    }

    ffglex::RenderTarget a, b, c;
};

// Creating c must leave the separate draw (a) and read (b) bindings as they were and leave no
// texture bound to GL_TEXTURE_2D.
TEST_F(RenderTargetTest, CreateKeepsDifferingDrawAndReadBindings)
{
    ASSERT_TRUE(a.Create(8, 8, GL_RGBA8));
    ASSERT_TRUE(b.Create(8, 8, GL_RGBA16F));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, a.GetFramebufferId());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, b.GetFramebufferId());
    ASSERT_TRUE(c.Create(16, 4, GL_RGBA32F));
    ASSERT_TRUE(vesktest::glOk());
    EXPECT_EQ(glInteger(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(a.GetFramebufferId()));
    EXPECT_EQ(glInteger(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(b.GetFramebufferId()));
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), 0);
}

// A second Create on a live target must fail and keep its 8x4 size and framebuffer; only after
// Release does a new 32x32 Create succeed.
TEST_F(RenderTargetTest, CreateRefusesWhileAFramebufferExists)
{
    ASSERT_TRUE(a.Create(8, 4, GL_RGBA8));
    const GLuint framebuffer = a.GetFramebufferId();
    EXPECT_FALSE(a.Create(32, 32, GL_RGBA8));
    EXPECT_EQ(a.GetWidth(), 8u);
    EXPECT_EQ(a.GetHeight(), 4u);
    EXPECT_EQ(a.GetFramebufferId(), framebuffer);
    EXPECT_TRUE(glIsFramebuffer(framebuffer));

    a.Release();
    EXPECT_EQ(a.GetFramebufferId(), 0u);
    EXPECT_FALSE(glIsFramebuffer(framebuffer));
    EXPECT_TRUE(a.Create(32, 32, GL_RGBA8));
    EXPECT_EQ(a.GetWidth(), 32u);
    EXPECT_TRUE(vesktest::glOk());
}

// Both the logical and the hardware size equal the 640x360 target, and the handle is the target's
// own texture.
TEST_F(RenderTargetTest, TextureDescriptorReportsTheSizeTwiceAndTheTexture)
{
    ASSERT_TRUE(a.Create(640, 360, GL_RGBA8));
    const ffgl::TextureDescriptor descriptor = a.GetTextureDescriptor();
    EXPECT_EQ(descriptor.Width, 640u);
    EXPECT_EQ(descriptor.Height, 360u);
    EXPECT_EQ(descriptor.HardwareWidth, 640u);
    EXPECT_EQ(descriptor.HardwareHeight, 360u);
    EXPECT_EQ(descriptor.Handle, a.GetTextureId());
    EXPECT_TRUE(glIsTexture(descriptor.Handle));
}

// While the scope lives, both draw and read bindings point at c; on exit, restore mode 1 brings
// back draw a and read b, and mode 0 leaves both at 0.
TEST_F(RenderTargetTest, ScopedFramebufferBindingEndsWithTheBindingsOfItsRestoreMode)
{
    ASSERT_TRUE(a.Create(4, 4, GL_RGBA8));
    ASSERT_TRUE(b.Create(4, 4, GL_RGBA8));
    ASSERT_TRUE(c.Create(4, 4, GL_RGBA8));
    struct Case {
        int restoreMode;
        GLuint draw;
        GLuint read;
    };
    const Case cases[] = {{1, a.GetFramebufferId(), b.GetFramebufferId()}, {0, 0, 0}};
    for (const Case& expected : cases) {
        SCOPED_TRACE(expected.restoreMode);
        // Rebound on every pass, since the mode 0 case leaves both bindings at 0.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, a.GetFramebufferId());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, b.GetFramebufferId());
        {
            ffglex::ScopedFramebufferBinding binding(c.GetFramebufferId(), expected.restoreMode);
            EXPECT_EQ(glInteger(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(c.GetFramebufferId()));
            EXPECT_EQ(glInteger(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(c.GetFramebufferId()));
        }
        EXPECT_EQ(glInteger(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(expected.draw));
        EXPECT_EQ(glInteger(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(expected.read));
        EXPECT_TRUE(vesktest::glOk());
    }
}

// A stage draws into its own target through ScopedDrawTarget and the next one
// (or the host) finds the framebuffers and the viewport it had, with no one
// putting them back by hand; also when a target is drawn into inside another.
TEST_F(RenderTargetTest, ScopedDrawTargetCoversTheTargetAndPutsBackBindingsAndViewport)
{
    ASSERT_TRUE(a.Create(4, 4, GL_RGBA8));
    ASSERT_TRUE(b.Create(4, 4, GL_RGBA8));
    ASSERT_TRUE(c.Create(24, 10, GL_RGBA8));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, a.GetFramebufferId());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, b.GetFramebufferId());
    // Declared before the viewport change below, so it is destroyed last and hands the next test
    // the viewport it found.
    const ffglex::ScopedViewport fixtureViewport;
    // A viewport that is not at the origin, so putting it back can be told apart from one set to
    // 0, 0, width, height.
    glViewport(3, 5, 70, 40);
    const auto viewportIs = [](GLint x, GLint y, GLint w, GLint h) {
        GLint v[4] = {};
        glGetIntegerv(GL_VIEWPORT, v);
        return v[0] == x && v[1] == y && v[2] == w && v[3] == h;
    };
    {
        // The outer scope binds c for both drawing and reading and sets the viewport to c's 24x10.
        ffglex::ScopedDrawTarget outer(c.GetFramebufferId(), 24, 10);
        EXPECT_EQ(glInteger(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(c.GetFramebufferId()));
        EXPECT_EQ(glInteger(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(c.GetFramebufferId()));
        EXPECT_TRUE(viewportIs(0, 0, 24, 10));
        {
            // On leaving the nested scope, c and 24x10 come back, not the state from before the
            // outer scope.
            ffglex::ScopedDrawTarget inner(a.GetFramebufferId(), 4, 4);
            EXPECT_TRUE(viewportIs(0, 0, 4, 4));
        }
        EXPECT_EQ(glInteger(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(c.GetFramebufferId()));
        EXPECT_TRUE(viewportIs(0, 0, 24, 10));
        // Clearing a target is drawing into it: it leaves the same behind.
        b.Clear();
        EXPECT_EQ(glInteger(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(c.GetFramebufferId()));
        EXPECT_TRUE(viewportIs(0, 0, 24, 10));
    }
    // After the outer scope, the split a and b bindings and the 3, 5, 70, 40 viewport are back.
    EXPECT_EQ(glInteger(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(a.GetFramebufferId()));
    EXPECT_EQ(glInteger(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(b.GetFramebufferId()));
    EXPECT_TRUE(viewportIs(3, 5, 70, 40));
    EXPECT_TRUE(vesktest::glOk());
}

// After EndScope the caller may bind something else; the end of the scope
// must not undo that a second time.
TEST_F(RenderTargetTest, EndScopeThenEndOfScopeUndoesOnlyOnce)
{
    ASSERT_TRUE(a.Create(4, 4, GL_RGBA8));
    ASSERT_TRUE(b.Create(4, 4, GL_RGBA8));
    const std::string fragment = fragmentNamed("end scope once");
    ShaderProgram program, other;
    ASSERT_TRUE(program.Compile(kVertex, fragment.c_str()));
    ASSERT_TRUE(other.Compile(kVertex, fragmentNamed("end scope once, other").c_str()));
    // A buffer made only for the VBO case and deleted at the end.
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);

    struct Case {
        const char* what;
        std::function<void()> scopeThenRebind; // ends its scope early, then binds the late value
        GLenum query;
        GLint late;
    };
    const GLint lateFramebuffer = static_cast<GLint>(b.GetFramebufferId());
    // In each case the scope's destructor runs when the lambda returns, after the manual bind; the
    // query must still report that bind, so a destructor after EndScope restores nothing.
    const Case cases[] = {
        {"framebuffer",
         [&] {
             ffglex::ScopedFramebufferBinding binding(a.GetFramebufferId());
             binding.EndScope();
             glBindFramebuffer(GL_FRAMEBUFFER, b.GetFramebufferId());
         },
         GL_DRAW_FRAMEBUFFER_BINDING, lateFramebuffer},
        {"program",
         [&] {
             ffglex::ScopedProgramUse use(program.GetProgramId());
             use.EndScope();
             glUseProgram(other.GetProgramId());
         },
         GL_CURRENT_PROGRAM, static_cast<GLint>(other.GetProgramId())},
        {"texture",
         [&] {
             ffglex::Scoped2DTextureBinding binding(a.GetTextureId());
             binding.EndScope();
             glBindTexture(GL_TEXTURE_2D, b.GetTextureId());
         },
         GL_TEXTURE_BINDING_2D, static_cast<GLint>(b.GetTextureId())},
        {"active unit",
         [&] {
             ffglex::ScopedActiveTextureUnit unit(5);
             unit.EndScope();
             glActiveTexture(GL_TEXTURE3);
         },
         GL_ACTIVE_TEXTURE, GL_TEXTURE3},
        {"buffer",
         [&] {
             ffglex::ScopedVBOBinding binding(buffer);
             binding.EndScope();
             glBindBuffer(GL_ARRAY_BUFFER, buffer);
         },
         GL_ARRAY_BUFFER_BINDING, static_cast<GLint>(buffer)},
    };
    for (const Case& step : cases) {
        SCOPED_TRACE(step.what);
        step.scopeThenRebind();
        EXPECT_EQ(glInteger(step.query), step.late);
        EXPECT_TRUE(vesktest::glOk());
    }

    // None of the scopes restored anything, so everything the cases bound is reset here; the
    // fixture's TearDown only resets the framebuffer.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    program.Release();
    other.Release();
}

// Reset by observeDraw before each observed draw.
int vertexArrayBinds = 0;
using VertexArrayBind = vesktest::GLHook<glad_glBindVertexArray>;
void GLAPIENTRY countingBindVertexArray(GLuint array)
{
    ++vertexArrayBinds;
    VertexArrayBind::real(array);
}

// Draws the quad inside a primitives query and reports what GL saw.
struct DrawObservation {
    int vertexArrayBinds;
    GLuint primitives;
};

// The hook is in place only around the draw, so it counts just the quad's vertex array binds, and
// the query counts just its primitives.
DrawObservation observeDraw(const ffglex::FullScreenQuad& quad)
{
    GLuint query = 0;
    glGenQueries(1, &query);
    vertexArrayBinds = 0;
    {
        const VertexArrayBind counting(&countingBindVertexArray);
        glBeginQuery(GL_PRIMITIVES_GENERATED, query);
        quad.Draw();
        glEndQuery(GL_PRIMITIVES_GENERATED);
    }
    GLuint primitives = 0;
    // Asking for GL_QUERY_RESULT waits until the result is available, so the count is final.
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &primitives);
    glDeleteQueries(1, &query);
    return {vertexArrayBinds, primitives};
}

TEST_F(RenderTargetTest, DrawOnANeverCreatedQuadDoesNothing)
{
    ASSERT_TRUE(a.Create(4, 4, GL_RGBA8));
    const std::string fragment = fragmentNamed("quad draw");
    ShaderProgram program;
    ASSERT_TRUE(program.Compile(kVertex, fragment.c_str()));
    // A complete draw setup: a is bound, the viewport matches a, and the program is in use, so a
    // real draw can produce primitives.
    ffglex::ScopedFramebufferBinding binding(a.GetFramebufferId());
    ffglex::ScopedViewport viewport;
    a.ApplyViewport();
    ffglex::ScopedProgramUse use(program.GetProgramId());

    // A quad that was never created must bind no vertex array and produce no primitives.
    const ffglex::FullScreenQuad neverCreated;
    const DrawObservation idle = observeDraw(neverCreated);
    EXPECT_EQ(idle.vertexArrayBinds, 0);
    EXPECT_EQ(idle.primitives, 0u);
    EXPECT_TRUE(vesktest::glOk());

    // The same observation sees a real draw: two triangles.
    ffglex::FullScreenQuad quad;
    ASSERT_TRUE(quad.Create());
    const DrawObservation drawn = observeDraw(quad);
    EXPECT_GT(drawn.vertexArrayBinds, 0);
    // A full-screen quad drawn as two triangles reports 2 primitives.
    EXPECT_EQ(drawn.primitives, 2u);
    // Draw must leave no vertex array bound.
    EXPECT_EQ(glInteger(GL_VERTEX_ARRAY_BINDING), 0);
    quad.Release();
    EXPECT_FALSE(quad.IsReady());
    // Program use ends before the program is released; the framebuffer and viewport scopes end at
    // the closing brace.
    use.EndScope();
    program.Release();
    EXPECT_TRUE(vesktest::glOk());
}

} // namespace
