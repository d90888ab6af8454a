// The parameter registry (CFFGLPluginManager) and the instance base
// (CFFGLPlugin) on their own, without a GL context or a module.

#include "host/Plugin.h"
#include "host/PluginManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ffgl;

namespace {

// Seven definitions, one per Define call, are checked against the fields all kinds share. Each
// starts visible, with range 0..1, no event flags, and no group, display name or separators, and
// every element slot is empty. The element count depends on the kind: one for standard and text,
// none for bool and file, and the given count for option and buffer.
TEST(Registry, DefinitionsStartFromTheFieldDefaults)
{
    CFFGLPluginManager registry;
    registry.DefineParam(0, "Standard", FF_TYPE_STANDARD, 0.5f);
    registry.DefineTextParam(1, "Text", FF_TYPE_TEXT, "hi");
    registry.DefineBoolParam(2, "Bool", FF_TYPE_BOOLEAN, true);
    registry.DefineOptionParam(3, "Option", 5, 3.0f);
    registry.DefineBufferParam(4, "Buffer", 16, FF_USAGE_FFT);
    registry.DefineFileParam(5, "File", {"png", "jpg"}, "a.png");
    // A null default text is stored as an empty string, as row 6 checks.
    registry.DefineTextParam(6, "Null text", FF_TYPE_TEXT, nullptr);

    struct Expect {
        FFUInt32 index;
        FFUInt32 type;
        size_t elements;
        float defaultValue;
        const char* defaultText;
        FFUInt32 usage;
    };
    const Expect rows[] = {
        {0, FF_TYPE_STANDARD, 1, 0.5f, "", FF_USAGE_STANDARD},
        {1, FF_TYPE_TEXT, 1, 0.0f, "hi", FF_USAGE_STANDARD},
        {2, FF_TYPE_BOOLEAN, 0, 1.0f, "", FF_USAGE_STANDARD},
        // Option defaults are stored unchanged, even outside 0..1.
        {3, FF_TYPE_OPTION, 5, 3.0f, "", FF_USAGE_STANDARD},
        {4, FF_TYPE_BUFFER, 16, 0.0f, "", FF_USAGE_FFT},
        {5, FF_TYPE_FILE, 0, 0.0f, "a.png", FF_USAGE_STANDARD},
        {6, FF_TYPE_TEXT, 1, 0.0f, "", FF_USAGE_STANDARD},
    };
    // Indices 0..6 were each defined once, so the count equals the number of rows. FindDefinition
    // searches by the index given at definition time.
    ASSERT_EQ(registry.GetParamCount(), std::size(rows));
    for (const Expect& row : rows) {
        const ParamDefinition* def = registry.FindDefinition(row.index);
        ASSERT_NE(def, nullptr);
        SCOPED_TRACE(def->name);
        EXPECT_EQ(def->type, row.type);
        EXPECT_EQ(def->elements.size(), row.elements);
        EXPECT_EQ(def->defaultValue, row.defaultValue);
        EXPECT_EQ(def->defaultText, row.defaultText);
        EXPECT_EQ(def->usage, row.usage);
        EXPECT_TRUE(def->visible);
        EXPECT_EQ(def->rangeMin, 0.0f);
        EXPECT_EQ(def->rangeMax, 1.0f);
        EXPECT_EQ(def->eventFlags, 0u);
        EXPECT_EQ(def->group, "");
        EXPECT_EQ(def->displayName, "");
        EXPECT_TRUE(def->separators.empty());
        for (const ParamElement& element : def->elements) {
            EXPECT_EQ(element.name, "");
            EXPECT_EQ(element.value, 0.0f);
        }
    }
    // File extensions are kept in the order given.
    EXPECT_EQ(registry.FindDefinition(5)->fileExtensions, (std::vector<std::string>{"png", "jpg"}));
}

// Only FF_TYPE_STANDARD clamps its default into 0..1, so 1.5 becomes 1 and -0.5 becomes 0.
// Integer, hue and event defaults are stored as given, even outside that range.
TEST(Registry, OnlyStandardParametersClampTheirDefault)
{
    struct Case {
        FFUInt32 type;
        float given;
        float stored;
    };
    const Case cases[] = {
        {FF_TYPE_STANDARD, 1.5f, 1.0f}, {FF_TYPE_STANDARD, -0.5f, 0.0f}, {FF_TYPE_STANDARD, 0.25f, 0.25f},
        {FF_TYPE_INTEGER, 1.5f, 1.5f},  {FF_TYPE_HUE, 2.0f, 2.0f},       {FF_TYPE_EVENT, -1.0f, -1.0f},
    };
    for (const Case& c : cases) {
        // A new registry for each case, because definitions sharing index 0 would otherwise pile
        // up and FindDefinition would keep returning the first.
        CFFGLPluginManager registry;
        registry.DefineParam(0, "P", c.type, c.given);
        EXPECT_EQ(registry.FindDefinition(0)->defaultValue, c.stored) << "type " << c.type << " given " << c.given;
    }
}

// Defining index 7 twice keeps both definitions, and FindDefinition returns the earlier one. An
// index never defined gives null.
TEST(Registry, LookupsUseTheFirstMatchingIndexAndIgnoreMissingOnes)
{
    CFFGLPluginManager registry;
    registry.DefineParam(7, "First", FF_TYPE_STANDARD, 0.1f);
    registry.DefineParam(7, "Second", FF_TYPE_STANDARD, 0.2f);
    ASSERT_EQ(registry.GetParamCount(), 2u) << "duplicates are not checked";
    EXPECT_EQ(registry.FindDefinition(7)->name, "First");
    EXPECT_EQ(registry.FindDefinition(0), nullptr);

    // Every change operation with a missing index does nothing, harmlessly.
    registry.SetElement(99, 0, "x", 1.0f);
    registry.SetElements(99, {"a"}, {1.0f}, true);
    registry.SetRange(99, 0.0f, 5.0f);
    registry.SetVisible(99, false, true);
    registry.SetGroup(99, "g");
    registry.SetDisplayName(99, "d", true);
    registry.RaiseEvent(99, 4);
    registry.AddSeparator(99, 0);
    // Nothing is pending afterwards, so calls on an undefined index neither create a definition
    // nor queue an event.
    EXPECT_EQ(registry.CountPendingEvents(), 0u);
}

// Event flags are set only when asked for and when the stored state actually changes. The display
// name is compared by content: a new length, or new bytes at the same length, raises
// FF_EVENT_FLAG_DISPLAY_NAME, while repeating the current text raises nothing.
TEST(Registry, DisplayNameAndVisibilityRaiseEventsOnlyOnChange)
{
    CFFGLPluginManager registry;
    registry.DefineParam(0, "A", FF_TYPE_STANDARD, 0.0f);
    registry.SetDisplayName(0, "Label", false);
    EXPECT_EQ(registry.FindDefinition(0)->eventFlags, 0u) << "no event asked for";

    registry.SetDisplayName(0, "Label", true);
    EXPECT_EQ(registry.FindDefinition(0)->eventFlags, 0u) << "same text";
    registry.SetDisplayName(0, "Labels", true);
    EXPECT_EQ(registry.FindDefinition(0)->eventFlags, FF_EVENT_FLAG_DISPLAY_NAME) << "different length";
    // Clearing the flags by hand through the non-const definition lets each later step be checked
    // on its own.
    registry.FindDefinition(0)->eventFlags = 0;
    registry.SetDisplayName(0, "Labelz", true);
    EXPECT_EQ(registry.FindDefinition(0)->eventFlags, FF_EVENT_FLAG_DISPLAY_NAME) << "same length, other bytes";
    registry.FindDefinition(0)->eventFlags = 0;
    registry.SetDisplayName(0, "Labelz", true);
    EXPECT_EQ(registry.FindDefinition(0)->eventFlags, 0u) << "a second identical call";

    registry.SetVisible(0, true, true);
    EXPECT_EQ(registry.FindDefinition(0)->eventFlags, 0u) << "already visible";
    // The second hide finds the parameter already hidden, and the flag word holds only the
    // visibility bit.
    registry.SetVisible(0, false, true);
    registry.SetVisible(0, false, true);
    EXPECT_EQ(registry.FindDefinition(0)->eventFlags, FF_EVENT_FLAG_VISIBILITY);
    EXPECT_FALSE(registry.FindDefinition(0)->visible);
    // Showing again without raiseEvent still changes visible, and the visibility bit from before
    // stays set.
    registry.SetVisible(0, true, false);
    EXPECT_TRUE(registry.FindDefinition(0)->visible);
    EXPECT_EQ(registry.FindDefinition(0)->eventFlags, FF_EVENT_FLAG_VISIBILITY) << "nothing more without raiseEvent";

    // RaiseEvent ORs raw bits into the flags, here 0x30 alongside the visibility bit.
    registry.RaiseEvent(0, 0x30);
    EXPECT_EQ(registry.FindDefinition(0)->eventFlags, FF_EVENT_FLAG_VISIBILITY | 0x30);
}

// SetElement writes one slot by position. SetElements replaces the whole list, but only for option
// parameters and only when the name and value lists have equal length.
TEST(Registry, ElementChanges)
{
    CFFGLPluginManager registry;
    registry.DefineOptionParam(0, "Option", 2, 0.0f);
    registry.DefineParam(1, "Standard", FF_TYPE_STANDARD, 0.0f);

    registry.SetElement(0, 1, "B", 1.0f);
    // Index 2 equals the element count of 2, so the slot does not exist and the call is dropped
    // rather than growing the list.
    registry.SetElement(0, 2, "C", 2.0f);
    const ParamDefinition* option = registry.FindDefinition(0);
    ASSERT_EQ(option->elements.size(), 2u) << "an element index at the count is ignored";
    EXPECT_EQ(option->elements[1].name, "B");
    EXPECT_EQ(option->elements[1].value, 1.0f);

    // Three names against two values is refused outright, with no event even though one was asked
    // for.
    registry.SetElements(0, {"x", "y", "z"}, {0.0f, 1.0f}, true);
    EXPECT_EQ(option->elements.size(), 2u) << "mismatched counts change nothing";
    EXPECT_EQ(option->eventFlags, 0u);

    // The standard parameter's single element stays empty, since only options accept a new list.
    registry.SetElements(1, {"x"}, {0.0f}, true);
    EXPECT_EQ(registry.FindDefinition(1)->elements[0].name, "") << "only option parameters";
    EXPECT_EQ(registry.FindDefinition(1)->eventFlags, 0u);

    // Matching lists replace the elements, growing the list to three and raising
    // FF_EVENT_FLAG_ELEMENTS.
    registry.SetElements(0, {"x", "y", "z"}, {0.0f, 0.5f, 1.0f}, true);
    ASSERT_EQ(option->elements.size(), 3u);
    EXPECT_EQ(option->elements[2].name, "z");
    EXPECT_EQ(option->elements[1].value, 0.5f);
    EXPECT_EQ(option->eventFlags, FF_EVENT_FLAG_ELEMENTS);

    // A shorter list replaces the longer one, so the size follows the given lists in both
    // directions.
    registry.SetElements(0, {"only"}, {4.0f}, false);
    ASSERT_EQ(option->elements.size(), 1u) << "shrinks too";
    EXPECT_EQ(option->elements[0].value, 4.0f);
}

// Pending events are counted per definition with nonzero flags, in definition order. Gathering
// copies up to the given capacity and clears only the entries it copied.
TEST(Registry, EventsGatherInOrderUpToCapacity)
{
    CFFGLPluginManager registry;
    for (FFUInt32 i = 0; i < 4; ++i)
        registry.DefineParam(i, "P", FF_TYPE_STANDARD, 0.0f);
    registry.RaiseEvent(0, 1);
    registry.RaiseEvent(2, 2);
    registry.RaiseEvent(3, 8);
    EXPECT_EQ(registry.CountPendingEvents(), 3u);
    EXPECT_EQ(registry.CountPendingEvents(), 3u) << "counting clears nothing";

    ParamEventRecord slots[4] = {};
    // A capacity of zero gathers nothing, and all three events stay pending, as the count of 2
    // after the next gather shows.
    EXPECT_EQ(registry.GatherEvents(slots, 0), 0u);
    ASSERT_EQ(registry.GatherEvents(slots, 1), 1u);
    EXPECT_EQ(slots[0].parameterNumber, 0u);
    EXPECT_EQ(slots[0].eventFlags, 1u);
    EXPECT_EQ(registry.CountPendingEvents(), 2u);

    // The remaining two fill the slots from the start of the array, not after the entry gathered
    // earlier. A further gather then finds nothing.
    ASSERT_EQ(registry.GatherEvents(slots, 4), 2u);
    EXPECT_EQ(slots[0].parameterNumber, 2u);
    EXPECT_EQ(slots[0].eventFlags, 2u);
    EXPECT_EQ(slots[1].parameterNumber, 3u);
    EXPECT_EQ(slots[1].eventFlags, 8u);
    EXPECT_EQ(registry.GatherEvents(slots, 4), 0u);
}

// Negative input counts are reported as 0 rather than wrapping to a large unsigned value.
// FF_CAP_SET_TIME reports 1, and capability 42 reports 0. Top-left orientation is reported only by
// the registry constructed with true.
TEST(Registry, CapabilitiesClampInputCounts)
{
    CFFGLPluginManager plain;
    CFFGLPluginManager topLeft(true);
    plain.SetMinInputCount(-2);
    plain.SetMaxInputCount(-1);
    EXPECT_EQ(plain.GetCapability(FF_CAP_MINIMUM_INPUT_FRAMES), 0u);
    EXPECT_EQ(plain.GetCapability(FF_CAP_MAXIMUM_INPUT_FRAMES), 0u);
    EXPECT_EQ(plain.GetCapability(FF_CAP_SET_TIME), 1u);
    EXPECT_EQ(plain.GetCapability(FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION), 0u);
    EXPECT_EQ(plain.GetCapability(42), 0u);
    topLeft.SetMaxInputCount(2);
    EXPECT_EQ(topLeft.GetCapability(FF_CAP_MAXIMUM_INPUT_FRAMES), 2u);
    EXPECT_EQ(topLeft.GetCapability(FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION), 1u);
    // Reporting the orientation capability differs from having it enabled: the registry built with
    // true still reports it off.
    EXPECT_EQ(topLeft.IsTopLeftTextureOrientationEnabled(), 0u);
}

// An instance whose only override is the float it reports.
class FloatInstance : public CFFGLPlugin {
public:
    // The value GetFloat reports for every index. Tests assign it directly before each read.
    float value = 0.0f;
    // Overrides the base GetFloat so that GetDisplayText has a known value to format.
    float GetFloat(FFUInt32) override { return value; }
};

// A default-constructed instance has 120 bpm, zero phase and time, and is inactive. With no
// parameters both setters fail, and GetText returns the FF_FAIL code as a pointer. Activate and
// Deactivate succeed without any setup.
TEST(InstanceBase, FreshInstanceDefaults)
{
    CFFGLPlugin instance;
    EXPECT_EQ(instance.GetBpm(), 120.0f);
    EXPECT_EQ(instance.GetBarPhase(), 0.0f);
    EXPECT_EQ(instance.GetHostTime(), 0.0);
    EXPECT_FALSE(instance.IsActive());
    EXPECT_EQ(instance.GetViewport().width, 0u);
    EXPECT_EQ(instance.SetFloat(0, 1.0f), FF_FAIL);
    EXPECT_EQ(instance.SetText(0, "x"), FF_FAIL);
    EXPECT_EQ(instance.GetFloat(0), 0.0f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(instance.GetText(0)), uintptr_t{FF_FAIL});
    EXPECT_EQ(instance.ProcessFrame(nullptr), FF_FAIL);
    EXPECT_EQ(instance.GetAbbreviation(), nullptr);
    EXPECT_EQ(instance.Activate(), FF_SUCCESS);
    EXPECT_EQ(instance.Deactivate(), FF_SUCCESS);
}

// GLStart stores the viewport it is given, and SetViewport replaces it. A null viewport succeeds
// without touching the stored one. Host time, beat, identity and sample rate are stored and read
// back unchanged.
TEST(InstanceBase, HostInformationIsStored)
{
    CFFGLPlugin instance;
    const ViewportRecord viewport{1, 2, 640, 360};
    EXPECT_EQ(instance.GLStart(&viewport), FF_SUCCESS);
    EXPECT_EQ(instance.GetViewport().height, 360u);
    const ViewportRecord resized{0, 0, 320, 180};
    EXPECT_EQ(instance.SetViewport(&resized), FF_SUCCESS);
    EXPECT_EQ(instance.GetViewport().width, 320u);
    EXPECT_EQ(instance.SetViewport(nullptr), FF_SUCCESS);
    EXPECT_EQ(instance.GetViewport().width, 320u) << "a missing viewport changes nothing";

    EXPECT_EQ(instance.SetHostTime(12.5), FF_SUCCESS);
    EXPECT_EQ(instance.GetHostTime(), 12.5);
    instance.SetBeat(128.0f, 0.75f);
    EXPECT_EQ(instance.GetBpm(), 128.0f);
    EXPECT_EQ(instance.GetBarPhase(), 0.75f);
    instance.SetHostIdentity("Host", "2.0");
    EXPECT_EQ(instance.GetHostName(), "Host");
    EXPECT_EQ(instance.GetHostVersion(), "2.0");
    instance.SetHostIdentity(nullptr, nullptr);
    EXPECT_EQ(instance.GetHostName(), "") << "null texts become empty texts";
    instance.SetAudioSampleRate(48000);
    EXPECT_EQ(instance.GetAudioSampleRate(), 48000);
}

// GetInputState answers 1 only for indices below the maximum input count, which is 0 until set.
// The largest FFUInt32 index also fails.
TEST(InstanceBase, InputStateFollowsMaximumInputCount)
{
    CFFGLPlugin instance;
    EXPECT_EQ(instance.GetInputState(0), FF_FAIL) << "no inputs by default";
    instance.SetMaxInputCount(1);
    EXPECT_EQ(instance.GetInputState(0), 1u);
    EXPECT_EQ(instance.GetInputState(1), FF_FAIL);
    EXPECT_EQ(instance.GetInputState(0xFFFFFFFF), FF_FAIL);
}

// GetDisplayText formats the overridden GetFloat with six decimals into sixteen bytes, so at most
// fifteen characters plus the terminator survive. For -1e30 only the first fifteen characters of
// its long text remain.
TEST(InstanceBase, DisplayTextFormatsSixDecimalsInSixteenBytes)
{
    FloatInstance instance;
    instance.SetOwnHandle(&instance);
    instance.DefineParam(0, "Value", FF_TYPE_STANDARD, 0.0f);
    instance.DefineTextParam(1, "Text", FF_TYPE_TEXT, "");
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0.25f, "0.250000"},
        {0.5f, "0.500000"},
        {-1.0f, "-1.000000"},
        {123456789.0f, "123456792.00000"}, // cut to 15 characters, still terminated
        {-1e30f, "-10000000150474"},
    };
    for (const Case& c : cases) {
        instance.value = c.value;
        const char* text = instance.GetDisplayText(0);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text);
        EXPECT_LE(std::strlen(text), 15u);
    }
    // Index 7 was never defined, so the result is null. This differs from the FF_FAIL pointer that
    // a text parameter passes through.
    EXPECT_EQ(instance.GetDisplayText(7), nullptr) << "missing index";
    // Text parameters hand over GetText, here the base's failure value.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(instance.GetDisplayText(1)), uintptr_t{FF_FAIL});
}

} // namespace
