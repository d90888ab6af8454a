// Drawing state a host leaves set when it calls process frame: whatever it
// is, each module draws the same picture as under a host with GL's default
// state, puts every value back and leaves no GL error. Driven through plugMain
// for the effect (full size, reduced render scale, debris) and for the plain
// quick-start pass-through module.
//
// VeskGoo is a private copy loaded with FX_DEMO_CLOCK set, so two instances fed
// the same frames draw the same picture and can be compared byte for byte.

#include "GLFixture.h"
#include "ModuleTestSupport.h"

#include "tests/ScopedEnvironment.h"
#include "programs/kit/Host.h"
#include "programs/kit/InputTexture.h"

#include "gltoolkit/GL.h"
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 32; // wide and low: the 480-wide field passes stay cheap
// Each render draws two frames with the host state set around every frame call and keeps only the
// second output, so state a module carries from one frame call into the next is also compared.
constexpr int kFrames = 2;

// A keyed "person": an opaque ellipse with a colour ramp over transparency.
hostkit::RGBAImage personPicture()
{
    hostkit::RGBAImage picture(kWidth, kHeight);
    // Only pixels inside the ellipse are written; the rest keep whatever value the freshly
    // constructed image holds.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Ellipse centred on the target, with half-axes of 0.2 × 96 = 19.2 px across and 0.4 ×
            // 32 = 12.8 px down, tested at pixel centres: x = 48 gives dx = 0.5 / 19.2 ≈ 0.026,
            // well inside.
            const float dx = (x + 0.5f - kWidth * 0.5f) / (kWidth * 0.2f);
            const float dy = (y + 0.5f - kHeight * 0.5f) / (kHeight * 0.4f);
            if (dx * dx + dy * dy <= 1.0f) {
                std::uint8_t* p = picture.at(x, y);
                // The red ramp stays inside a byte: x never exceeds 95, so 120 + x is at most 215,
                // and green 60 + 2y is at most 122.
                p[0] = static_cast<std::uint8_t>(120 + x);
                p[1] = static_cast<std::uint8_t>(60 + 2 * y);
                p[2] = 160;
                p[3] = 255;
            }
        }
    return picture;
}

// Host state that differs from GL's defaults in a way a full-screen draw
// would show, and how the host takes it back.
struct HostState {
    const char* name;
    // Runs just before each frame call; unset runs just after and writes GL's default values, not
    // whatever was set before, so these states assume the context starts at defaults.
    std::function<void()> set;
    std::function<void()> unset;
};

// GL objects the host states refer to.
struct HostObjects {
    // Both names stay 0 until create() runs, and must be released with release() while the context
    // is current.
    GLuint sampler = 0;
    GLuint pixelBuffer = 0;

    void create()
    {
        // A sampler bound to a unit overrides the filtering and wrapping of whatever texture sits
        // on that unit, so a module that does not unbind it samples with these settings.
        glGenSamplers(1, &sampler);
        // Nearest and repeating: what our passes must not get.
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glGenBuffers(1, &pixelBuffer);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pixelBuffer);
        // Gives the buffer a 16-byte store with no data; binding it is enough for the pixel buffer
        // states, whose contents are never read.
        glBufferData(GL_PIXEL_UNPACK_BUFFER, 16, nullptr, GL_STATIC_DRAW);
        // Unbound again so creating the objects leaves the default state the reference render is
        // drawn under.
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
    void release()
    {
        glDeleteSamplers(1, &sampler);
        glDeleteBuffers(1, &pixelBuffer);
    }
};

std::vector<HostState> hostStates(const HostObjects& objects)
{
    // The names are copied into locals so the lambdas capture plain values rather than the objects
    // struct.
    const GLuint sampler = objects.sampler;
    const GLuint buffer = objects.pixelBuffer;
    std::vector<HostState> states = {
        {"blending",
         [] {
             glEnable(GL_BLEND);
             glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
         },
         [] {
             glDisable(GL_BLEND);
             glBlendFunc(GL_ONE, GL_ZERO);
         }},
        {"face culling", [] { glEnable(GL_CULL_FACE); }, [] { glDisable(GL_CULL_FACE); }},
        {"depth test",
         [] {
             glEnable(GL_DEPTH_TEST);
             // With GL_NEVER every fragment fails the depth test, so a module that draws without
             // turning the test off would leave its output untouched.
             glDepthFunc(GL_NEVER);
         },
         [] {
             glDisable(GL_DEPTH_TEST);
             glDepthFunc(GL_LESS);
         }},
        {"stencil test",
         [] {
             glEnable(GL_STENCIL_TEST);
             // Same idea as the depth test: GL_NEVER rejects every fragment while the stencil test
             // is on.
             glStencilFunc(GL_NEVER, 0, 0xFF);
         },
         [] {
             glDisable(GL_STENCIL_TEST);
             glStencilFunc(GL_ALWAYS, 0, 0xFF);
         }},
        {"scissor test",
         [] {
             glEnable(GL_SCISSOR_TEST);
             // A 10 × 10 box at (4, 4) keeps 100 of the 96 × 32 pixels.
             glScissor(4, 4, 10, 10);
         },
         [] {
             glDisable(GL_SCISSOR_TEST);
             // The scissor box is reset to the test's target size, which is what a fresh context
             // of this size would report.
             glScissor(0, 0, kWidth, kHeight);
         }},
        {"colour write mask", [] { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); },
         [] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }},
        {"wireframe polygons", [] { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); },
         [] { glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); }},
        {"sRGB writes", [] { glEnable(GL_FRAMEBUFFER_SRGB); }, [] { glDisable(GL_FRAMEBUFFER_SRGB); }},
        {"rasterizer discard", [] { glEnable(GL_RASTERIZER_DISCARD); }, [] { glDisable(GL_RASTERIZER_DISCARD); }},
        {"primitive restart", [] { glEnable(GL_PRIMITIVE_RESTART); }, [] { glDisable(GL_PRIMITIVE_RESTART); }},
        {"colour logic op",
         [] {
             glEnable(GL_COLOR_LOGIC_OP);
             // GL_INVERT writes the inverted destination and ignores the fragment colour entirely.
             glLogicOp(GL_INVERT);
         },
         [] {
             glDisable(GL_COLOR_LOGIC_OP);
             glLogicOp(GL_COPY);
         }},
        {"pixel buffers bound",
         [buffer] {
             glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
             glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
         },
         [] {
             glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
             glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
         }},
        {"pixel store",
         [] {
             glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
             // Row lengths of 7 and 5 are shorter than any 96-pixel row, so an upload or readback
             // that relies on these defaults would read or write rows at the wrong stride.
             glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
             glPixelStorei(GL_PACK_ALIGNMENT, 8);
             glPixelStorei(GL_PACK_ROW_LENGTH, 5);
         },
         [] {
             glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
             glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
             glPixelStorei(GL_PACK_ALIGNMENT, 4);
             glPixelStorei(GL_PACK_ROW_LENGTH, 0);
         }},
        {"samplers on every unit",
         [sampler] {
             // Covers units 0 to 15.
             for (GLuint unit = 0; unit < 16; ++unit)
                 glBindSampler(unit, sampler);
         },
         [] {
             for (GLuint unit = 0; unit < 16; ++unit)
                 glBindSampler(unit, 0);
         }},
    };
    // The list is copied before the combined entry is appended, so that entry holds only the
    // single states and not itself; its lambdas own the copy, so they stay valid after states is
    // returned.
    std::vector<HostState> each = states;
    states.push_back({"all at once",
                      [each] {
                          for (const HostState& s : each)
                              s.set();
                      },
                      [each] {
                          for (const HostState& s : each)
                              s.unset();
                      }});
    return states;
}

// A module and the parameter values (option parameters by label) one render uses.
struct RenderSetup {
    // Labels the render in failure messages.
    const char* name;
    hostkit::Module* module;
    // Pairs of parameter name and value text: an option parameter takes one of its element labels,
    // any other a number that std::stof parses, e.g. "1" → 1.0f.
    std::vector<std::pair<std::string, std::string>> settings;
};

bool applySettings(const hostkit::Module& module, hostkit::Host& host, const RenderSetup& setup)
{
    const ffgl::FFUInt32 count = module.parameterCount().asUInt();
    // Settings are sent in list order; parameters before an unknown name have already been set
    // when the function returns false.
    for (const auto& [name, value] : setup.settings) {
        bool found = false;
        for (ffgl::FFUInt32 i = 0; i < count && !found; ++i) {
            const char* paramName = module.parameterName(i).asText();
            // Parameters that report no name are skipped rather than compared.
            if (!paramName || name != paramName)
                continue;
            if (module.parameterType(i).asUInt() != ffgl::FF_TYPE_OPTION) {
                // std::stof throws on text with no leading number, so non-option values must be
                // numeric.
                host.setParameter(i, std::stof(value));
                found = true;
                continue;
            }
            // An option's value is the index of the element whose label matches, sent as a float:
            // a label at element 2 is sent as 2.0f.
            for (ffgl::FFUInt32 e = 0; e < module.elementCount(i).asUInt() && !found; ++e) {
                const char* label = module.elementName(i, e).asText();
                if (label && value == label) {
                    host.setParameter(i, static_cast<float>(e));
                    found = true;
                }
            }
        }
        // A name no parameter has, or a label no element has, fails the whole call.
        if (!found)
            return false;
    }
    return true;
}

// Renders kFrames frames of `setup` with `state` set by the host around every
// frame call (nullptr: default state) and returns the last output.
hostkit::RGBAImage render(const RenderSetup& setup, const hostkit::InputTexture& input, const HostState* state)
{
    // e.g. "VeskPassThrough / blending"; with no state, "… / default state".
    const std::string what = std::string(setup.name) + " / " + (state ? state->name : "default state");
    // A fresh instance per render, so nothing one state leaves inside the module carries over into
    // the next.
    hostkit::Host host(*setup.module);
    std::string error;
    if (!host.start(kWidth, kHeight, error)) {
        ADD_FAILURE() << what << ": " << error;
        // Returns an empty image; compare() turns that into a mismatch instead of a pass.
        return {};
    }
    EXPECT_TRUE(applySettings(*setup.module, host, setup)) << what;
    for (int frame = 0; frame < kFrames; ++frame) {
        // Set immediately before and undone immediately after each frame call, the way a host
        // wraps its own drawing; lastStateChanges then checks that the module put back the host's
        // values, not just the defaults.
        if (state)
            state->set();
        const hostkit::Reply reply = host.frame({input.descriptor()});
        if (state)
            state->unset();
        EXPECT_TRUE(reply.succeeded()) << what << ", frame " << frame;
        EXPECT_EQ(host.lastStateChanges(), "") << what << ", frame " << frame;
        EXPECT_EQ(host.lastGLErrors(), "") << what << ", frame " << frame;
    }
    // Read only after the last frame, once the instance has drawn kFrames times.
    hostkit::RGBAImage out = host.output().read();
    host.stop();
    return out;
}

struct Difference {
    // Number of pixels with any channel differing.
    int pixels = 0;
    // Largest single-channel difference, 0 to 255.
    int most = 0;
};

Difference compare(const hostkit::RGBAImage& a, const hostkit::RGBAImage& b)
{
    Difference d;
    // Mismatched sizes or an empty image yield -1 pixels and 256, values no real comparison
    // produces, so the pixel check fails and the message shows 256.
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty())
        return {-1, 256};
    // Steps four bytes per RGBA pixel; a pixel counts once however many channels differ: (10, 20,
    // 30, 255) against (10, 22, 30, 250) counts one pixel with most 5.
    for (size_t p = 0; p < a.pixels.size(); p += 4) {
        int most = 0;
        for (size_t c = 0; c < 4; ++c)
            most = std::max(most, std::abs(int(a.pixels[p + c]) - int(b.pixels[p + c])));
        d.pixels += most > 0 ? 1 : 0;
        d.most = std::max(d.most, most);
    }
    return d;
}

class HostDrawState : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The variable is set before either module is loaded, so both copies start with
        // FX_DEMO_CLOCK set to 1.
        demoClock = std::make_unique<vesktest::ScopedEnvironment>("FX_DEMO_CLOCK");
        demoClock->set("1");
        goo = std::make_unique<vesktest::FreshModule>(VESK_GOO_MODULE_PATH);
        passThrough = std::make_unique<vesktest::FreshModule>(VESK_PASSTHROUGH_MODULE_PATH);
    }
    static void TearDownTestSuite()
    {
        // Released in reverse order of creation, the environment last, after both modules are
        // gone.
        passThrough.reset();
        goo.reset();
        demoClock.reset();
    }
    void SetUp() override
    {
        // Failing here stops each test early and prints the loader's error.
        ASSERT_TRUE(goo->loaded()) << goo->error();
        ASSERT_TRUE(passThrough->loaded()) << passThrough->error();
    }

    static std::unique_ptr<vesktest::ScopedEnvironment> demoClock;
    static std::unique_ptr<vesktest::FreshModule> goo;
    static std::unique_ptr<vesktest::FreshModule> passThrough;
};

std::unique_ptr<vesktest::ScopedEnvironment> HostDrawState::demoClock;
std::unique_ptr<vesktest::FreshModule> HostDrawState::goo;
std::unique_ptr<vesktest::FreshModule> HostDrawState::passThrough;

TEST_F(HostDrawState, EveryHostStateGivesTheDefaultPictureAndIsPutBack)
{
    std::string error;
    hostkit::InputTexture input;
    // One upload serves every render of every setup.
    ASSERT_TRUE(input.upload(personPicture(), error)) << error;
    HostObjects objects;
    objects.create();
    ASSERT_TRUE(vesktest::glOk());

    const RenderSetup setups[] = {
        // The reduced-size target and blit; the debris source and drawing.
        {"VeskGoo at 50%", &**goo, {{"Render_Scale", "50%"}}},
        {"VeskGoo with debris", &**goo, {{"Material", "Viscous"}, {"Debris", "1"}}},
        {"VeskPassThrough", &**passThrough, {}},
    };
    // Built after the objects exist, since the lambdas capture their names.
    const std::vector<HostState> states = hostStates(objects);
    for (const RenderSetup& setup : setups) {
        // Linked programs are shared while an instance uses them: one kept
        // alive through the setup's renders spares every render a recompile.
        hostkit::Host keeper(*setup.module);
        ASSERT_TRUE(keeper.start(kWidth, kHeight, error)) << error;
        ASSERT_TRUE(applySettings(*setup.module, keeper, setup));
        // The keeper draws a single frame so the programs are built before any compared render;
        // its own output is never checked.
        ASSERT_TRUE(keeper.frame({input.descriptor()}).succeeded());
        const hostkit::RGBAImage reference = render(setup, input, nullptr);
        int opaque = 0;
        // Starts at byte 3 and steps by 4, so only alpha bytes are counted.
        for (size_t p = 3; p < reference.pixels.size(); p += 4)
            opaque += reference.pixels[p] == 255 ? 1 : 0;
        // Guards against a blank reference, which any state that suppresses drawing would match.
        EXPECT_GT(opaque, 50) << setup.name << ": the reference must show a picture";
        for (const HostState& state : states) {
            // Every state, the combined one included, must match the default-state picture byte
            // for byte.
            const Difference d = compare(render(setup, input, &state), reference);
            EXPECT_EQ(d.pixels, 0) << setup.name << " / " << state.name << ": largest difference " << d.most;
        }
        keeper.stop();
        // The keeper is stopped before the next setup, releasing the programs it held.
        ASSERT_TRUE(vesktest::glOk()) << setup.name;
    }
    // Released only after every render, since all states and renders share these objects.
    objects.release();
    input.release();
    EXPECT_TRUE(vesktest::glOk());
}

} // namespace
