// VeskGoo as a host sees it through plugMain: the 23 parameters of the slime
// effect and the framework, and a composed program that builds at instantiate.

#include "GLFixture.h"
#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ffgl;
using hostkit::Reply;

// One row of the parameter table a host should see: the name as plugMain reports it, the display
// name an instance shows (underscores turned into blanks, e.g. "Drip_Length" becomes "Drip
// Length"), the type, default and range, and for option types the labels in index order.
struct ExpectedParam {
    const char* name;
    const char* displayName;
    FFUInt32 type;
    float defaultValue;
    float min;
    float max;
    std::vector<const char*> options; // empty for range parameters
};

// Short names so each row of kGooParams stays on one line per parameter; every row uses one of
// these two types.
constexpr FFUInt32 kRange = FF_TYPE_STANDARD;
constexpr FFUInt32 kOption = FF_TYPE_OPTION;

// Option parameters report the registry's default range 0 .. 1 and their
// selected index as default.
const std::vector<ExpectedParam> kGooParams = {
    {"Palette", "Palette", kOption, 0.0f, 0.0f, 1.0f, {"Purple", "Green", "Black Oil", "Pink Chrome", "Blood"}},
    {"Thickness", "Thickness", kRange, 0.5f, 0.0f, 1.0f, {}},
    {"Drips", "Drips", kRange, 0.55f, 0.0f, 1.0f, {}},
    {"Drip_Length", "Drip Length", kRange, 0.6f, 0.0f, 1.0f, {}},
    {"Flow", "Flow", kRange, 0.6f, 0.0f, 3.0f, {}},
    {"Gloss", "Gloss", kRange, 0.7f, 0.0f, 1.0f, {}},
    {"Iridescence", "Iridescence", kRange, 0.3f, 0.0f, 1.0f, {}},
    {"Body_Dim", "Body Dim", kRange, 0.0f, 0.0f, 1.0f, {}},
    {"Volume_3D", "Volume 3D", kRange, 0.0f, 0.0f, 1.0f, {}},
    {"Motion_Mode", "Motion Mode", kOption, 0.0f, 0.0f, 1.0f, {"No Motion", "Motion"}},
    {"Motion", "Motion", kRange, 1.0f, 0.0f, 1.0f, {}},
    {"Motion_Sens", "Motion Sens", kRange, 0.6f, 0.0f, 1.0f, {}},
    {"Motion_Decay", "Motion Decay", kRange, 0.92f, 0.0f, 0.99f, {}},
    {"Debris", "Debris", kRange, 0.35f, 0.0f, 1.0f, {}},
    {"Collide", "Collide", kRange, 1.0f, 0.0f, 1.0f, {}},
    {"Ground", "Ground", kRange, 1.0f, 0.0f, 1.0f, {}},
    {"Material",
     "Material",
     kOption,
     0.0f,
     0.0f,
     1.0f,
     {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light", "Sparks",
      "Sand Dust", "Digital"}},
    {"Edge_Smooth", "Edge Smooth", kRange, 0.8f, 0.0f, 1.0f, {}},
    {"Inertia", "Inertia", kRange, 1.0f, 0.0f, 2.0f, {}},
    {"Scope", "Scope", kOption, 1.0f, 0.0f, 1.0f, {"Full Frame", "Person"}},
    {"Mask_Source", "Mask Source", kOption, 0.0f, 0.0f, 1.0f, {"Alpha (VeskAlpha)", "Luma Key"}},
    {"Luma_Key", "Luma Key", kRange, 0.12f, 0.0f, 1.0f, {}},
    {"Render_Scale", "Render Scale", kOption, 0.0f, 0.0f, 1.0f, {"Auto", "Full", "75%", "50%"}},
};

TEST(GooModule, ReportsTheSlimeAndFrameworkParametersInOrder)
{
    const hostkit::Module& goo = vesktest::veskGoo();
    ASSERT_TRUE(goo.loaded());
    // Count is asserted, not merely expected, so the loop below never asks for an index the module
    // does not have.
    ASSERT_EQ(goo.parameterCount().asUInt(), kGooParams.size());

    for (FFUInt32 i = 0; i < kGooParams.size(); ++i) {
        const ExpectedParam& want = kGooParams[i];
        SCOPED_TRACE(want.name);
        const char* name = goo.parameterName(i).asText();
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, want.name);
        EXPECT_EQ(goo.parameterType(i).asUInt(), want.type);
        EXPECT_FLOAT_EQ(goo.parameterDefault(i).asFloat(), want.defaultValue);
        // Min and max start at -1, a value no row expects, so a range call that reports success
        // without filling the record still fails the comparisons below.
        RangeRecord range{i, -1.0f, -1.0f};
        EXPECT_TRUE(goo.range(i, range).succeeded());
        EXPECT_FLOAT_EQ(range.min, want.min);
        EXPECT_FLOAT_EQ(range.max, want.max);
        // Only option rows carry labels: the element count must match exactly, then each label is
        // compared at its own index, so a reordered list fails even with the same count.
        if (want.type == kOption) {
            ASSERT_EQ(goo.elementCount(i).asUInt(), want.options.size());
            for (FFUInt32 e = 0; e < want.options.size(); ++e) {
                const char* label = goo.elementName(i, e).asText();
                ASSERT_NE(label, nullptr);
                EXPECT_STREQ(label, want.options[e]);
            }
        }
    }
}

TEST(GooModule, InstanceShowsDisplayNamesWithBlanksAndAnswersLikeThePrototype)
{
    const hostkit::Module& goo = vesktest::veskGoo();
    ASSERT_TRUE(goo.loaded());
    // 64 x 36 is a small viewport; the test only needs a live instance, not a large field.
    const Reply reply = goo.instantiate(ViewportRecord{0, 0, 64, 36});
    ASSERT_FALSE(reply.failed());
    void* instance = reply.asPointer();
    for (FFUInt32 i = 0; i < kGooParams.size(); ++i) {
        SCOPED_TRACE(kGooParams[i].name);
        // The instance, not the prototype, answers the display name, so this checks the
        // per-instance path.
        EXPECT_EQ(goo.displayNameText(instance, i), kGooParams[i].displayName);
        // A fresh instance holds the defaults the prototype reports.
        EXPECT_FLOAT_EQ(goo.getParameter(instance, i).asFloat(), kGooParams[i].defaultValue);
        // elementCount is asked here with the instance as well, and must give the same count as
        // the prototype answered in the previous test.
        if (kGooParams[i].type == kOption) {
            EXPECT_EQ(goo.elementCount(i, instance).asUInt(), kGooParams[i].options.size());
        }
    }
    EXPECT_TRUE(goo.deinstantiate(instance).succeeded());
    EXPECT_TRUE(vesktest::glOk());
}

TEST(GooModule, ComposedProgramBuildsAtInstantiateWithoutShaderErrors)
{
    // A private copy, so the program cache is empty and the composed slime
    // program is really compiled and linked by this instantiate.
    vesktest::FreshModule goo(VESK_GOO_MODULE_PATH);
    ASSERT_TRUE(goo.loaded()) << goo.error();

    // Shader build problems show only as printed text, so stdout is captured around exactly this
    // instantiate call; the text is also printed with any failure below.
    testing::internal::CaptureStdout();
    const Reply reply = goo->instantiate(ViewportRecord{0, 0, 64, 36});
    const std::string printed = testing::internal::GetCapturedStdout();

    // Asserted before anything else, so deinstantiate is never called with a pointer from a failed
    // reply.
    ASSERT_FALSE(reply.failed()) << printed;
    // A successful reply alone is not enough: any "Shader error" line in the captured output fails
    // the test even when instantiate succeeded.
    EXPECT_EQ(printed.find("Shader error"), std::string::npos) << printed;
    EXPECT_TRUE(goo->deinstantiate(reply.asPointer()).succeeded());
    // Checked after deinstantiate, so an error left by building or tearing down the program
    // surfaces here.
    EXPECT_TRUE(vesktest::glOk());
}

} // namespace
