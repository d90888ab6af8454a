// Plug-in-wide parameter queries through plugMain, answered from the
// prototype: the table a host builds before it instantiates anything.

#include "ModuleTestSupport.h"
#include "TestEffectParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace ffgl;
using namespace testeffect;

namespace {

// Each test goes through this one shared module and asks plug-in-wide questions, so nothing here
// instantiates an effect or needs a current context.
hostkit::Module& module() { return vesktest::testModule(); }

// One expected row of the host's table: a non-null defaultText makes the default a text
// comparison, otherwise defaultValue is compared as float bits.
struct ParamRow {
    FFUInt32 index;
    const char* name;
    FFUInt32 type;
    float defaultValue;       // non-text types
    const char* defaultText;  // text and file types
    FFUInt32 elements;
    FFUInt32 visible;
    const char* group;
    float min, max;
};

// Each row carries its own index, so the order of rows does not matter; kExtra is the one row the
// host is told to hide (visible 0).
const ParamRow kRows[] = {
    {kAmount, "Amount", FF_TYPE_STANDARD, 0.5f, nullptr, 1, 1, "Look", 0.0f, 1.0f},
    {kMode, "Mode", FF_TYPE_OPTION, 1.0f, nullptr, 3, 1, "Look", 0.0f, 1.0f},
    {kCaption, "Caption", FF_TYPE_TEXT, 0.0f, "hello", 1, 1, "", 0.0f, 1.0f},
    {kImage, "Image", FF_TYPE_FILE, 0.0f, "none.png", 0, 1, "", 0.0f, 1.0f},
    {kEnabled, "Enabled", FF_TYPE_BOOLEAN, 1.0f, nullptr, 0, 1, "", 0.0f, 1.0f},
    // Only standard parameters clamp their default into 0..1.
    {kSteps, "Steps", FF_TYPE_INTEGER, 1.5f, nullptr, 1, 1, kLongGroup, 0.0f, 10.0f},
    {kShowExtra, "Show_Extra", FF_TYPE_BOOLEAN, 0.0f, nullptr, 0, 1, "", 0.0f, 1.0f},
    {kExtra, "Extra", FF_TYPE_STANDARD, 0.25f, nullptr, 1, 0, "", 0.0f, 1.0f},
};

TEST(HostParameters, CountAndTableAsTheHostSeesIt)
{
    // The count is checked against kParamCount rather than the size of kRows, so a parameter with
    // no row still changes the count.
    EXPECT_EQ(module().parameterCount().raw, kParamCount);
    for (const ParamRow& row : kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(module().parameterName(row.index).asText(), row.name);
        EXPECT_EQ(module().parameterType(row.index).raw, row.type);
        const hostkit::Reply def = module().parameterDefault(row.index);
        if (row.defaultText) {
            EXPECT_STREQ(def.asText(), row.defaultText);
        } else {
            EXPECT_EQ(def.raw, fromFloat(row.defaultValue)) << "float bits, upper half zero";
        }
        EXPECT_EQ(module().elementCount(row.index).raw, row.elements);
        EXPECT_EQ(module().visibility(row.index).raw, row.visible);
        EXPECT_EQ(module().usage(row.index).raw, FF_USAGE_STANDARD);
        EXPECT_EQ(module().groupText(row.index), row.group);
        RangeRecord range{};
        EXPECT_EQ(module().range(row.index, range).raw, FF_SUCCESS);
        EXPECT_EQ(range.min, row.min);
        EXPECT_EQ(range.max, row.max);
        // No parameter declares separators, so the count is 0 and even index 0 is past the end.
        EXPECT_EQ(module().separatorCount(row.index).raw, 0u);
        EXPECT_TRUE(module().separator(row.index, 0).failed());
    }
}

TEST(HostParameters, OptionElementsAndFileExtensions)
{
    const char* names[] = {"Red", "Green", "Blue"};
    for (FFUInt32 e = 0; e < 3; ++e) {
        EXPECT_STREQ(module().elementName(kMode, e).asText(), names[e]);
        // Each option element's default is its own position as a float: Red 0, Green 1, Blue 2.
        EXPECT_EQ(module().elementDefault(kMode, e).raw, fromFloat(static_cast<float>(e)));
    }
    EXPECT_EQ(module().elementName(kMode, 3).raw, 0u) << "element past the end: null";
    EXPECT_TRUE(module().elementDefault(kMode, 3).failed());
    EXPECT_STREQ(module().elementName(kAmount, 0).asText(), "") << "a standard parameter's one unnamed element";

    EXPECT_EQ(module().fileExtensionCount(kImage).raw, 2u);
    EXPECT_STREQ(module().fileExtension(kImage, 0).asText(), "png");
    EXPECT_STREQ(module().fileExtension(kImage, 1).asText(), "jpg");
    EXPECT_EQ(module().fileExtension(kImage, 2).raw, 0u);
    EXPECT_EQ(module().fileExtensionCount(kAmount).raw, 0u);
}

// Every plug-in-wide code with an index the registry does not have.
TEST(HostParameters, MissingIndexAnswersPerCode)
{
    // The first index past the end, a far one and the largest 32-bit value; every code must answer
    // the same for all three.
    for (FFUInt32 missing : {FFUInt32(kParamCount), FFUInt32(1000), FFUInt32(0xFFFFFFFF)}) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(module().parameterName(missing).raw, 0u);
        EXPECT_TRUE(module().parameterDefault(missing).failed());
        EXPECT_TRUE(module().parameterType(missing).failed());
        EXPECT_TRUE(module().elementCount(missing).failed());
        EXPECT_TRUE(module().usage(missing).failed());
        EXPECT_TRUE(module().visibility(missing).failed());
        EXPECT_EQ(module().fileExtensionCount(missing).raw, 0u);
        EXPECT_EQ(module().fileExtension(missing, 0).raw, 0u);
        EXPECT_EQ(module().separatorCount(missing).raw, 0u);
        EXPECT_TRUE(module().separator(missing, 0).failed());
        EXPECT_EQ(module().elementName(missing, 0).raw, 0u);
        EXPECT_TRUE(module().elementDefault(missing, 0).failed());

        // The record starts at 7 and 7, so the test sees that a missing index still succeeds and
        // overwrites the record with the range 0 to 1.
        RangeRecord range{missing, 7.0f, 7.0f};
        EXPECT_EQ(module().range(missing, range).raw, FF_SUCCESS);
        EXPECT_EQ(range.min, 0.0f);
        EXPECT_EQ(range.max, 1.0f);

        char buffer[8];
        // Filled with 'x' so that any copied byte, terminator included, would show in the
        // comparison below.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(module().group(missing, buffer, sizeof buffer).raw, FF_SUCCESS);
        EXPECT_EQ(std::string(buffer, sizeof buffer), "xxxxxxxx") << "nothing copied";
    }
}

TEST(HostParameters, GroupCopiesAtMostTheBufferSizeWithoutTerminator)
{
    struct Case {
        FFUInt32 index;
        FFUInt32 size;
        const char* expected; // the whole 32-byte buffer, pre-filled with '#'
    };
    const std::string longGroup = kLongGroup;
    // With the size equal to the group's length, exactly its bytes are written and no terminator,
    // so the rest of the buffer stays '#'.
    const std::string exact = longGroup + std::string(32 - longGroup.size(), '#');
    // Each row shows a clipping case: "Look" fits in 16 bytes and is cut to "Lo" at size 2, and an
    // empty group leaves the whole buffer as it was.
    const Case cases[] = {
        {kAmount, 16, "Look############################"},
        {kAmount, 2, "Lo##############################"},
        {kSteps, static_cast<FFUInt32>(longGroup.size()), exact.c_str()},
        {kCaption, 16, "################################"}, // empty group
    };
    for (const Case& c : cases) {
        char buffer[32];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(module().group(c.index, buffer, c.size).raw, FF_SUCCESS);
        EXPECT_EQ(std::string(buffer, sizeof buffer), c.expected);
    }

    char buffer[4] = {'#', '#', '#', '#'};
    // A size of 0 fails before writing, so the first byte keeps its '#'.
    EXPECT_TRUE(module().group(kAmount, buffer, 0).failed()) << "size 0";
    EXPECT_EQ(buffer[0], '#');
    EXPECT_TRUE(module().group(kAmount, nullptr, 16).failed()) << "no buffer";
    // A raw call with a zero record argument, which the group helper cannot express.
    EXPECT_TRUE(module().call(FF_GET_PARAMETER_GROUP, 0).failed()) << "no record";
}

TEST(HostParameters, CapabilitiesAndPluginWideAnswers)
{
    struct Case {
        FFUInt32 capability;
        FFUInt64 expected;
    };
    // Three capabilities answer 1 and top-left orientation answers 0; unknown codes, from 0 to the
    // largest 32-bit value, answer 0 instead of failing.
    const Case cases[] = {
        {FF_CAP_SET_TIME, 1}, {FF_CAP_MINIMUM_INPUT_FRAMES, 1}, {FF_CAP_MAXIMUM_INPUT_FRAMES, 1},
        {FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION, 0}, {0, 0}, {99, 0}, {0xFFFFFFFF, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(module().capability(c.capability).raw, c.expected) << "capability " << c.capability;

    // The abbreviation answers 0, while initialise still succeeds with no instance around.
    EXPECT_EQ(module().abbreviation().raw, 0u);
    EXPECT_EQ(module().initialise().raw, FF_SUCCESS);

    // The record starts at 7 by 7: the call fails, yet width and height come back as 0.
    ThumbnailRecord thumbnail{7, 7, nullptr};
    EXPECT_TRUE(module().thumbnail(thumbnail).failed());
    EXPECT_EQ(thumbnail.width, 0u);
    EXPECT_EQ(thumbnail.height, 0u);
    EXPECT_TRUE(module().call(FF_GET_THUMBNAIL, 0).failed());

    // A second module, reached through veskGoo, gives the same answers for the time and
    // orientation capabilities.
    EXPECT_EQ(vesktest::veskGoo().capability(FF_CAP_SET_TIME).raw, 1u);
    EXPECT_EQ(vesktest::veskGoo().capability(FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION).raw, 0u);
}

// Codes whose record must be present: a null record fails without touching anything.
TEST(HostParameters, NullRecordsFail)
{
    // FF_INSTANTIATE_GL is among these codes, so an instantiate call without a viewport fails as
    // well.
    for (FFUInt32 code : {FF_GET_RANGE, FF_GET_PARAM_ELEMENT_NAME, FF_GET_PARAM_ELEMENT_DEFAULT,
                          FF_GET_FILE_PARAMETER_EXTENSION, FF_GET_PARAMETER_SEPARATOR, FF_GET_PARAMETER_GROUP,
                          FF_GET_THUMBNAIL, FF_INSTANTIATE_GL})
        EXPECT_TRUE(module().call(code, 0).failed()) << "code " << code;
}

} // namespace
