// State the module shares across instances, contexts and threads: a failed
// instantiate leaves nothing behind, GL objects are deleted only in the
// context that owns them, a quad made twice keeps no stale objects, and two
// threads, each with its own context and instance, render at the same time.

#include "GLFixture.h"
#include "ModuleTestSupport.h"

#include "gltoolkit/FullScreenQuad.h"
#include "gltoolkit/ShaderProgram.h"
#include "tests/ScopedEnvironment.h"
#include "programs/kit/Host.h"
#include "programs/kit/InputTexture.h"

#include "gltoolkit/GL.h"
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace ffgl;

namespace {

constexpr ViewportRecord kViewport{0, 0, 64, 48};

TEST(HostLifecycle, ExceptionDuringInstantiateLeavesNothingBehind)
{
    vesktest::FreshModule module(VESK_TEST_MODULE_PATH);
    ASSERT_TRUE(module.loaded()) << module.error();
    const hostkit::Reply probe = module->instantiate(kViewport);
    ASSERT_FALSE(probe.failed());
    const float before = vesktest::liveObjects(*module, probe.asPointer());

    // The test effect throws std::bad_alloc where the variable says.
    for (const char* where : {"defaults", "start"}) {
        SCOPED_TRACE(where);
        vesktest::ScopedEnvironment throwing("VESK_TEST_EFFECT_THROW");
        throwing.set(where);
        EXPECT_TRUE(module->instantiate(kViewport).failed());
        throwing.unset();
        EXPECT_EQ(vesktest::liveObjects(*module, probe.asPointer()), before) << "no instance leaked";
    }
    const hostkit::Reply after = module->instantiate(kViewport);
    EXPECT_FALSE(after.failed()) << "instantiate works again";
    EXPECT_EQ(module->deinstantiate(after.asPointer()).raw, FF_SUCCESS);
    EXPECT_EQ(module->deinstantiate(probe.asPointer()).raw, FF_SUCCESS);
    EXPECT_TRUE(vesktest::glOk());
}

const char* const kVertex = "#version 410 core\n"
                            "layout(location = 0) in vec4 position;\n"
                            "void main() { gl_Position = position; }\n";
const char* const kFragment = "#version 410 core\n"
                              "out vec4 colour;\n"
                              "void main() { colour = vec4(0.25, 0.5, 0.75, 1.0); } // cross-context release\n";

// Program numbers are per context: releasing the last user of a program from
// a context that does not own it must not delete that context's program of
// the same number.
TEST(ProgramRelease, FromAnotherContextLeavesThatContextsProgramAlone)
{
    hostkit::HeadlessGL& gl = vesktest::headlessGL();
    std::string error;
    hostkit::HeadlessGL::Context owner = gl.createContext(error);
    ASSERT_NE(owner, nullptr) << error;
    hostkit::HeadlessGL::Context other = gl.createContext(error);
    ASSERT_NE(other, nullptr) << error;

    ASSERT_TRUE(gl.makeCurrent(owner));
    ffglex::ShaderProgram program;
    ASSERT_TRUE(program.Compile(kVertex, kFragment));
    const GLuint number = program.GetProgramId();

    // A program of the same number in the other context.
    ASSERT_TRUE(gl.makeCurrent(other));
    std::vector<GLuint> made;
    while (made.size() < 64 && (made.empty() || made.back() < number))
        made.push_back(glCreateProgram());
    ASSERT_TRUE(glIsProgram(number)) << "no program numbered " << number << " in the other context";

    program.Release();
    EXPECT_TRUE(glIsProgram(number)) << "the other context's program was deleted";
    EXPECT_TRUE(vesktest::glOk());
    for (GLuint p : made)
        glDeleteProgram(p);

    ASSERT_TRUE(gl.makeCurrent(gl.primary()));
    gl.destroyContext(other);
    gl.destroyContext(owner); // its program goes with it
}

// A host that de-instantiates from another context than the instance's: the
// module's quad, targets and programs carry the same numbers in both
// contexts, and the current context's instance must keep drawing without a
// GL error. Two fresh contexts with the same history make the numbers meet.
TEST(ContextRelease, DeinstantiatingFromAnotherContextLeavesItsInstanceDrawing)
{
    hostkit::HeadlessGL& gl = vesktest::headlessGL();
    static hostkit::Module module;
    std::string error;
    if (!module.loaded()) {
        ASSERT_TRUE(module.load(VESK_PASSTHROUGH_MODULE_PATH, error)) << error;
    }
    hostkit::HeadlessGL::Context left = gl.createContext(error);
    ASSERT_NE(left, nullptr) << error;
    hostkit::HeadlessGL::Context right = gl.createContext(error);
    ASSERT_NE(right, nullptr) << error;
    hostkit::RGBAImage picture(8, 8);
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : 100);

    hostkit::Host hosts[2] = {hostkit::Host{module}, hostkit::Host{module}};
    hostkit::InputTexture inputs[2];
    hostkit::HeadlessGL::Context contexts[2] = {left, right};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(gl.makeCurrent(contexts[i]));
        ASSERT_TRUE(inputs[i].upload(picture, error)) << error;
        ASSERT_TRUE(hosts[i].start(8, 8, error)) << error;
        ASSERT_TRUE(hosts[i].frame({inputs[i].descriptor()}).succeeded());
    }
    // The right context is current: the left instance goes from here.
    module.deinstantiate(hosts[0].instance());
    EXPECT_EQ(hostkit::takeGLErrors(), "");
    EXPECT_TRUE(hosts[1].frame({inputs[1].descriptor()}).succeeded());
    EXPECT_EQ(hosts[1].lastGLErrors(), "");
    const hostkit::RGBAImage out = hosts[1].output().read();
    EXPECT_EQ(out.pixels, picture.pixels) << "the right context's instance no longer draws its input";
    hosts[1].stop();
    inputs[1].release();

    ASSERT_TRUE(gl.makeCurrent(gl.primary()));
    gl.destroyContext(right);
    gl.destroyContext(left); // the left instance's objects and the host's go with it
}

// Vertex arrays and buffers alive among the first names of the current context.
std::set<GLuint> liveQuadObjects()
{
    std::set<GLuint> live;
    for (GLuint name = 1; name < 4096; ++name) {
        if (glIsVertexArray(name))
            live.insert(name);
        if (glIsBuffer(name))
            live.insert(name + 100000);
    }
    return live;
}

TEST(QuadLifecycle, CreatingTwiceKeepsNoObjectsOfTheFirst)
{
    const std::set<GLuint> before = liveQuadObjects();
    ffglex::FullScreenQuad quad;
    ASSERT_TRUE(quad.Create());
    ASSERT_TRUE(quad.Create(true));
    EXPECT_TRUE(quad.IsReady());
    quad.Release();
    EXPECT_EQ(liveQuadObjects(), before);
    EXPECT_TRUE(vesktest::glOk());
}

// A keyed disc, premultiplied.
hostkit::RGBAImage discPicture(int width, int height)
{
    hostkit::RGBAImage picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int dx = 2 * x - width, dy = 2 * y - height;
            if (dx * dx + dy * dy < height * height / 2) {
                std::uint8_t* p = picture.at(x, y);
                p[0] = 200;
                p[1] = 120;
                p[2] = 90;
                p[3] = 255;
            }
        }
    return picture;
}

// One host thread: its own context, instance and input; every frame must
// succeed, leave its state alone and draw something. Failures are collected
// as text (gtest assertions belong to the main thread).
void renderOnThread(hostkit::HeadlessGL& gl, hostkit::HeadlessGL::Context context, const hostkit::Module& module,
                    int frames, std::string& failures)
{
    if (!gl.makeCurrent(context)) {
        failures = "makeCurrent failed";
        return;
    }
    std::string error;
    hostkit::InputTexture input;
    for (int round = 0; round < 2 && failures.empty(); ++round) {
        // Instances come and go while the other thread renders: the live
        // handle set and the pool change under both.
        hostkit::Host host(module);
        if (!input.upload(discPicture(80, 48), error) || !host.start(80, 48, error)) {
            failures = error;
            break;
        }
        host.setParameter(22, 3.0f); // "Render_Scale" 50%: the pooled target
        for (int f = 0; f < frames; ++f) {
            if (!host.frame({input.descriptor()}).succeeded())
                failures += "frame failed; ";
            if (!host.lastStateChanges().empty())
                failures += "state: " + host.lastStateChanges();
            if (!host.lastGLErrors().empty())
                failures += "GL errors: " + host.lastGLErrors();
        }
        const hostkit::RGBAImage out = host.output().read();
        int opaque = 0;
        for (size_t i = 3; i < out.pixels.size(); i += 4)
            opaque += out.pixels[i] > 128 ? 1 : 0;
        if (opaque < 100)
            failures += "nothing drawn; ";
        host.stop();
        input.release();
    }
    gl.releaseCurrent();
}

TEST(Threads, TwoHostThreadsEachWithItsOwnContextRenderAtOnce)
{
    // The pass-time table is process-wide too: this copy has it on.
    vesktest::ScopedEnvironment passTimes("FX_PASS_TIMES");
    passTimes.set("1");
    vesktest::FreshModule module(VESK_GOO_MODULE_PATH);
    passTimes.unset();
    ASSERT_TRUE(module.loaded()) << module.error();
    ASSERT_EQ(std::string(module->parameterName(22).asText()), "Render_Scale");

    // The prototype and the GL loader are made once, before the threads.
    const hostkit::Reply first = module->instantiate(kViewport);
    ASSERT_FALSE(first.failed());
    ASSERT_EQ(module->deinstantiate(first.asPointer()).raw, FF_SUCCESS);

    hostkit::HeadlessGL& gl = vesktest::headlessGL();
    std::string error;
    hostkit::HeadlessGL::Context contexts[2] = {gl.createContext(error), gl.createContext(error)};
    ASSERT_NE(contexts[0], nullptr) << error;
    ASSERT_NE(contexts[1], nullptr) << error;

    std::string failures[2];
    std::thread threads[2];
    for (int t = 0; t < 2; ++t)
        threads[t] = std::thread(renderOnThread, std::ref(gl), contexts[t], std::cref(*module), 6,
                                 std::ref(failures[t]));
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures[0], "");
    EXPECT_EQ(failures[1], "");

    ASSERT_TRUE(gl.makeCurrent(gl.primary()));
    gl.destroyContext(contexts[0]);
    gl.destroyContext(contexts[1]);
    EXPECT_TRUE(vesktest::glOk());
}

} // namespace
