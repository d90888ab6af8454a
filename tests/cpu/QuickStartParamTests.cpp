// Value rules of the quick-start parameter objects and what registering them
// tells the host and the fragment shader. No GL: an effect is only
// constructed, never started.

#include "quickstart/Effect.h"
#include "quickstart/Param.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>

namespace {

using namespace ffglqs;
using ffgl::FFUInt32;

// Three options whose values (0, 10, 20) differ from their positions, so the tests can tell the
// index a parameter holds apart from the value of the option that index names.
const ParamOption::Options kThreeOptions = {{"None", 0.0f}, {"Body", 10.0f}, {"Edge", 20.0f}};

// Each case starts from default index 1 and sends one float. Get returns the sent float whenever
// its truncated index lies in 0..2, and 0 otherwise. The current option is the one at the
// truncated index, or the first one. For 1.9 the index is 1 ("Body", 10) but Get still reads 1.9.
// For 3.0, NaN and 1e30 the stored value itself is reset to 0.
TEST(ParamOptionTest, SetTruncatesTheIndexAndFallsBackToTheFirstOption)
{
    struct Case {
        float sent;
        float value;
        const char* option;
        float optionValue;
    };
    const Case cases[] = {
        {2.0f, 2.0f, "Edge", 20.0f},
        {1.9f, 1.9f, "Body", 10.0f},  // truncated toward zero, the value kept as sent
        {-0.5f, -0.5f, "None", 0.0f}, // truncates to index 0
        {3.0f, 0.0f, "None", 0.0f},   // one past the end
        {-1.0f, 0.0f, "None", 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, "None", 0.0f},
        {1e30f, 0.0f, "None", 0.0f},
    };
    for (const Case& c : cases) {
        // Tags any failure with the sent value, since all cases share one loop.
        SCOPED_TRACE(c.sent);
        // A fresh option per case, so no case sees the value left by the one before.
        auto option = ParamOption::Create("Scope", kThreeOptions, 1);
        option->Set(c.sent);
        EXPECT_EQ(option->Get(), c.value);
        EXPECT_EQ(option->GetCurrentOptionName(), c.option);
        EXPECT_EQ(option->GetCurrentOptionValue(), c.optionValue);
        // Setting a value, even an out-of-range one, leaves the reported type as FF_TYPE_OPTION.
        EXPECT_EQ(option->GetType(), ffgl::FF_TYPE_OPTION);
    }
}

// Defaults of 3 and 5, past the three options, and -1 all give value 0 and "None", as out-of-range
// sent values do. Index 2, the last valid one, is kept as 2.
TEST(ParamOptionTest, DefaultIndexOutsideTheListSelectsTheFirstOption)
{
    struct Case {
        int defaultIndex;
        float value;
        const char* option;
    };
    const Case cases[] = {{2, 2.0f, "Edge"}, {3, 0.0f, "None"}, {5, 0.0f, "None"}, {-1, 0.0f, "None"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defaultIndex);
        auto option = ParamOption::Create("Scope", kThreeOptions, c.defaultIndex);
        EXPECT_EQ(option->Get(), c.value);
        EXPECT_EQ(option->GetCurrentOptionName(), c.option);
    }
    // Leaving out the default index selects the first option.
    EXPECT_EQ(ParamOption::Create("Scope", kThreeOptions)->GetCurrentOptionName(), "None");
}

// Each factory's parameter is checked for its host type and its starting Get value. Text, file and
// buffer kinds read 0 even when given a default. A whole-number default of 7 gives an integer type
// and reads as 7.0.
TEST(ParamKindsTest, FactoriesGiveTypeAndStartingValue)
{
    struct Case {
        const char* what;
        std::shared_ptr<Param> param;
        FFUInt32 type;
        float value;
    };
    const Case cases[] = {
        {"plain", Param::Create("P"), ffgl::FF_TYPE_STANDARD, 0.0f},
        {"range", ParamRange::Create("Motion_Decay", 0.92f, {0.0f, 0.99f}), ffgl::FF_TYPE_STANDARD, 0.92f},
        {"integer range", ParamRange::Create("Count", 7, {0.0f, 10.0f}), ffgl::FF_TYPE_INTEGER, 7.0f},
        {"bool on", ParamBool::Create("On", true), ffgl::FF_TYPE_BOOLEAN, 1.0f},
        {"bool", ParamBool::Create("Off"), ffgl::FF_TYPE_BOOLEAN, 0.0f},
        {"trigger", ParamTrigger::Create("Fire"), ffgl::FF_TYPE_EVENT, 0.0f},
        {"text", ParamText::Create("Label", "hi"), ffgl::FF_TYPE_TEXT, 0.0f},
        {"file", ParamFile::Create("Clip", {"png"}, "/tmp/a.png"), ffgl::FF_TYPE_FILE, 0.0f},
        {"fft", ParamFFT::Create("Spectrum"), ffgl::FF_TYPE_BUFFER, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.param->GetType(), c.type);
        EXPECT_EQ(c.param->Get(), c.value);
    }

    // A spectrum made without a size holds 2048 bins, all zero. A size of 16 gives exactly 16
    // bins.
    const auto spectrum = ParamFFT::Create("Spectrum");
    ASSERT_EQ(spectrum->GetBins().size(), 2048u);
    for (float bin : spectrum->GetBins())
        ASSERT_EQ(bin, 0.0f);
    EXPECT_EQ(ParamFFT::Create("Small", 16)->GetBins().size(), 16u);
}

// The definitions handed to the host keep each range's own bounds and default rather than mapping
// them to 0..1, and GetFloat reads that same default. Indices follow registration order.
TEST(RegistrationTest, RangeKeepsItsOwnDefaultAndRange)
{
    Effect effect;
    effect.RegisterParam(ParamRange::Create("Spread", 3.0f, {0.0f, 10.0f}));
    effect.RegisterParam(ParamRange::Create("Motion_Decay", 0.92f, {0.0f, 0.99f}));
    struct Case {
        FFUInt32 index;
        const char* name;
        float defaultValue, min, max;
    };
    const Case cases[] = {{0, "Spread", 3.0f, 0.0f, 10.0f}, {1, "Motion_Decay", 0.92f, 0.0f, 0.99f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParamDefinition* definition = effect.FindDefinition(c.index);
        ASSERT_NE(definition, nullptr);
        EXPECT_EQ(definition->name, c.name);
        EXPECT_EQ(definition->type, ffgl::FF_TYPE_STANDARD);
        EXPECT_EQ(definition->defaultValue, c.defaultValue);
        EXPECT_EQ(definition->rangeMin, c.min);
        EXPECT_EQ(definition->rangeMax, c.max);
        EXPECT_EQ(effect.GetFloat(c.index), c.defaultValue);
    }
}

// The option is registered second so that its definition sits at index 1. The host sees element
// values 0 and 1, the positions, not the 5 and 7 given to the factory. The default is the index 1
// written as a float.
TEST(RegistrationTest, OptionElementsAreTheOptionNamesNumberedFromZero)
{
    Effect effect;
    effect.RegisterParam(Param::Create("First"));
    effect.RegisterParam(ParamOption::Create("Mask_Source", {{"None", 5.0f}, {"Body", 7.0f}}, 1));
    const ParamDefinition* definition = effect.FindDefinition(1);
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->type, ffgl::FF_TYPE_OPTION);
    EXPECT_EQ(definition->defaultValue, 1.0f);
    ASSERT_EQ(definition->elements.size(), 2u);
    EXPECT_EQ(definition->elements[0].name, "None");
    EXPECT_EQ(definition->elements[0].value, 0.0f);
    EXPECT_EQ(definition->elements[1].name, "Body");
    EXPECT_EQ(definition->elements[1].value, 1.0f);
    // FindOptionParam looks up by name and gives null for a name whose parameter is not an option.
    EXPECT_EQ(effect.FindOptionParam("Mask_Source")->GetCurrentOptionName(), "Body");
    EXPECT_EQ(effect.FindOptionParam("First"), nullptr);
}

// One RGB call adds three parameters and one hue call adds four, in that order. The first member
// keeps the group's bare name and the rest are suffixed. Each expected type must match both the
// parameter and the host definition. Starting values are 0.5 for every RGB member and 0, 0, 1, 1
// for the hue members.
TEST(RegistrationTest, ColourGroupsRegisterTheirMembers)
{
    Effect effect;
    effect.RegisterRGBColor("Tint");
    effect.RegisterHueColor("Glow");
    struct Case {
        const char* name;
        FFUInt32 type;
        float value;
    };
    const Case expected[] = {
        {"Tint", 2, 0.5f},
        {"Tint_green", 3, 0.5f},
        {"Tint_blue", 4, 0.5f},
        {"Glow", 200, 0.0f},
        {"Glow_saturation", 201, 0.0f},
        {"Glow_brightness", 202, 1.0f},
        {"Glow_alpha", 203, 1.0f},
    };
    // The count is asserted first so the indexed loop cannot run past the parameter list.
    ASSERT_EQ(effect.GetParams().size(), std::size(expected));
    for (FFUInt32 i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(effect.GetParams()[i]->GetName(), expected[i].name);
        EXPECT_EQ(effect.GetParams()[i]->GetType(), expected[i].type);
        EXPECT_EQ(effect.GetFloat(i), expected[i].value);
        ASSERT_NE(effect.FindDefinition(i), nullptr);
        EXPECT_EQ(effect.FindDefinition(i)->type, expected[i].type);
    }
}

// The fixed text every built fragment source starts with. The tests compare whole strings, so any
// change to it must be mirrored here.
const std::string kEffectHeader = "#version 410 core\n"
                                  "out vec4 fragColor;\n"
                                  "uniform vec2 resolution;\n"
                                  "uniform float time;\n"
                                  "uniform float deltaTime;\n"
                                  "uniform int frame;\n"
                                  "uniform float bpm;\n"
                                  "uniform float phase;\n"
                                  "in vec2 i_uv;\n"
                                  "uniform sampler2D inputTexture;\n";

// A plain parameter becomes a float uniform and a bool becomes a bool uniform, each named exactly
// as registered. The FFT parameter adds no line, and the given body follows the uniforms
// unchanged.
TEST(FragmentSourceTest, DeclaresOneUniformPerParameterAfterTheHeader)
{
    Effect effect;
    effect.RegisterParam(Param::Create("A"));
    effect.RegisterParam(ParamBool::Create("B"));
    effect.RegisterParam(ParamFFT::Create("C"));
    EXPECT_EQ(effect.BuildFragmentSource("void main() {}\n"),
              kEffectHeader + "uniform float A;\nuniform bool B;\nvoid main() {}\n");
}

// Complete RGB and hue groups each collapse to one vec3 or vec4 named after the group. The trigger
// becomes a bool, while the option, integer range and text all become floats. An empty body leaves
// the source ending at the last uniform.
TEST(FragmentSourceTest, ColourGroupsBecomeVectorsOnlyWhenComplete)
{
    Effect effect;
    effect.RegisterRGBColor("Tint");
    effect.RegisterHueColor("Glow");
    // A red without its green and blue, and a hue without its alpha, are
    // plain floats.
    effect.RegisterParam(Param::Create("Lone_red", ffgl::FF_TYPE_RED, 0.5f));
    // Registered in hue-group order but with no alpha after them, so each stays a separate float.
    effect.RegisterParam(Param::Create("Lone_hue", ffgl::FF_TYPE_HUE, 0.0f));
    effect.RegisterParam(Param::Create("Lone_saturation", ffgl::FF_TYPE_SATURATION, 0.0f));
    effect.RegisterParam(Param::Create("Lone_brightness", ffgl::FF_TYPE_BRIGHTNESS, 1.0f));
    effect.RegisterParam(ParamTrigger::Create("Fire"));
    effect.RegisterParam(ParamOption::Create("Mode", kThreeOptions));
    effect.RegisterParam(ParamRange::Create("Count", 2, {0.0f, 4.0f}));
    effect.RegisterParam(ParamText::Create("Label"));
    EXPECT_EQ(effect.BuildFragmentSource(""), kEffectHeader + "uniform vec3 Tint;\n"
                                                              "uniform vec4 Glow;\n"
                                                              "uniform float Lone_red;\n"
                                                              "uniform float Lone_hue;\n"
                                                              "uniform float Lone_saturation;\n"
                                                              "uniform float Lone_brightness;\n"
                                                              "uniform bool Fire;\n"
                                                              "uniform float Mode;\n"
                                                              "uniform float Count;\n"
                                                              "uniform float Label;\n");
}

// Failing parameter calls return the FF_FAIL code cast to a pointer rather than null. Failed text
// results are therefore compared against this pointer value, not with EXPECT_STREQ.
const char* failurePointer() { return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(ffgl::FF_FAIL)); }

// Numeric display texts have six decimals and are cut to fifteen characters. 123456789 is stored
// as the float 123456792, whose sixteen-character text loses its last digit. Text and file
// parameters, and index 4 past the list, give the failure pointer.
TEST(HostValuesTest, DisplayTextIsTheValueInAtMostFifteenCharacters)
{
    Effect effect;
    effect.RegisterParam(Param::Create("Amount", 0.25f));
    effect.RegisterParam(ParamRange::Create("Huge", 123456789.0f, {0.0f, 1e9f}));
    effect.RegisterParam(ParamText::Create("Label", "words"));
    effect.RegisterParam(ParamFile::Create("Clip", {"png"}, "/tmp/a.png"));

    EXPECT_STREQ(effect.GetDisplayText(0), "0.250000");
    EXPECT_STREQ(effect.GetDisplayText(1), "123456792.00000"); // "%f" gives 16 characters
    EXPECT_EQ(effect.GetDisplayText(2), failurePointer());
    EXPECT_EQ(effect.GetDisplayText(3), failurePointer());
    EXPECT_EQ(effect.GetDisplayText(4), failurePointer());
}

// Writing to index 1 of a one-parameter effect fails, and reading it gives 0. SetText on a plain
// float parameter also fails.
TEST(HostValuesTest, IndicesBeyondTheListFailAndReadZero)
{
    Effect effect;
    effect.RegisterParam(Param::Create("Amount", 0.25f));
    EXPECT_EQ(effect.SetFloat(0, 0.75f), ffgl::FF_SUCCESS);
    EXPECT_EQ(effect.GetFloat(0), 0.75f);
    EXPECT_EQ(effect.SetFloat(1, 0.5f), ffgl::FF_FAIL);
    EXPECT_EQ(effect.GetFloat(1), 0.0f);
    EXPECT_EQ(effect.SetText(0, "x"), ffgl::FF_FAIL);
}

} // namespace
