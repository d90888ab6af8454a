// Instance codes through plugMain on the test effect: parameter values,
// dispatch order, activation, events, display names and refused handles.

#include "GLFixture.h"
#include "ModuleTestSupport.h"
#include "TestEffectParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace ffgl;
using namespace testeffect;
using vesktest::callLog;

namespace {

// Every fixture instance is made on this 64 by 48 viewport; the lifecycle tests below zero one
// side of it to show the test effect refusing to start.
constexpr ViewportRecord kViewport{0, 0, 64, 48};

// Gives each test one fresh instance of the shared test effect module. TearDown deinstantiates
// only when SetUp got a handle, and expects exactly FF_SUCCESS, so a leaked or double-freed
// instance shows up in whichever test caused it.
class HostInstance : public testing::Test {
protected:
    void SetUp() override
    {
        // The reply is checked with failed() before asPointer() reads it, so a refused instantiate
        // stops the test instead of storing a meaningless handle.
        const hostkit::Reply reply = module.instantiate(kViewport);
        ASSERT_FALSE(reply.failed());
        instance = reply.asPointer();
        ASSERT_NE(instance, nullptr);
    }

    void TearDown() override
    {
        if (instance) {
            EXPECT_EQ(module.deinstantiate(instance).raw, FF_SUCCESS);
        }
    }

    // The log entries since `mark` (a previous log).
    std::string callsSince(const std::string& mark) const
    {
        // The call log is one growing string of ";"-joined entries, starting with "start".
        const std::string log = callLog(module, instance);
        // With mark "start;activate;frame" and log "start;activate;frame;frame" this returns
        // ";frame". If the mark is no longer a prefix, the whole log is wrapped in a marker so the
        // comparison fails visibly instead of comparing a wrong slice.
        return log.compare(0, mark.size(), mark) == 0 ? log.substr(mark.size()) : "<log rewritten: " + log + ">";
    }

    // testModule() hands back one loaded module shared by every test, so only the instance is
    // fresh per test.
    hostkit::Module& module = vesktest::testModule();
    void* instance = nullptr;
};

TEST_F(HostInstance, InstantiatePushesEveryDefaultBeforeGLStart)
{
    // The log holds only "start", with no "float"/"text" entries, so the defaults were applied
    // without passing through the logged set calls.
    EXPECT_EQ(callLog(module, instance), "start") << "defaults go in before GLStart, which starts the log";
    EXPECT_EQ(module.getParameter(instance, kAmount).asFloat(), 0.5f);
    EXPECT_EQ(module.getParameter(instance, kSteps).asFloat(), 1.5f);
    EXPECT_EQ(module.getParameter(instance, kEnabled).asFloat(), 1.0f);
    EXPECT_STREQ(module.getParameter(instance, kCaption).asText(), "hello");
    EXPECT_STREQ(module.getParameter(instance, kImage).asText(), "none.png");
}

TEST_F(HostInstance, SetParameterRoutesByPrototypeType)
{
    // The log records each set by kind and index, so it shows both which setter handled the value
    // and in what order.
    EXPECT_EQ(module.setText(instance, kCaption, "abc").raw, FF_SUCCESS);
    EXPECT_EQ(module.setFloat(instance, kAmount, 0.75f).raw, FF_SUCCESS);
    EXPECT_EQ(module.setText(instance, kImage, "a.jpg").raw, FF_SUCCESS);
    // A missing index is treated as a float parameter; the instance refuses it.
    EXPECT_TRUE(module.setFloat(instance, 99, 1.0f).failed());
    // The index 99 call still reaches the instance, logged as "float 99", before the instance
    // refuses it; the three earlier sets appear as text 2, float 0 and text 3.
    EXPECT_EQ(callLog(module, instance), "start;text 2;float 0;text 3;float 99");
    EXPECT_STREQ(module.getParameter(instance, kCaption).asText(), "abc");
    EXPECT_STREQ(module.getParameter(instance, kImage).asText(), "a.jpg");
    EXPECT_EQ(module.getParameter(instance, kAmount).asFloat(), 0.75f);

    // The refused null text leaves the earlier "abc" in place, checked on the next line.
    EXPECT_TRUE(module.setText(instance, kCaption, nullptr).failed()) << "a null text is refused, not read";
    EXPECT_STREQ(module.getParameter(instance, kCaption).asText(), "abc");
    // Input 0 is a null SetParamRecord pointer; the dispatcher must fail it rather than
    // dereference it.
    EXPECT_TRUE(module.call(FF_SET_PARAMETER, 0, instance).failed()) << "null record";
}

TEST_F(HostInstance, GetParameterReturnsFloatBitsInLowHalfOnly)
{
    // A negative value catches sign extension into the upper half.
    for (float value : {0.75f, -0.5f, 0.0f, std::numeric_limits<float>::infinity()}) {
        ASSERT_EQ(module.setFloat(instance, kAmount, value).raw, FF_SUCCESS);
        const hostkit::Reply reply = module.getParameter(instance, kAmount);
        // The reply is 64 bits; the float's bits must sit alone in the low 32. For -0.5 the sign
        // bit is set, so sign extension would fill the upper half with ones.
        EXPECT_EQ(reply.raw >> 32, 0u) << value;
        EXPECT_EQ(reply.raw, fromFloat(value)) << value;
    }
    // NaN goes in and comes back as a NaN, without harm.
    ASSERT_EQ(module.setFloat(instance, kAmount, std::numeric_limits<float>::quiet_NaN()).raw, FF_SUCCESS);
    // Checked with isnan because a NaN never compares equal, even to itself.
    EXPECT_TRUE(std::isnan(module.getParameter(instance, kAmount).asFloat()));
}

TEST_F(HostInstance, DisplayValueFormatsFloatsAndPassesTexts)
{
    ASSERT_EQ(module.setFloat(instance, kAmount, 0.25f).raw, FF_SUCCESS);
    // Floats are shown with six decimals.
    EXPECT_STREQ(module.displayValue(instance, kAmount).asText(), "0.250000");
    // 15 characters at most, always terminated.
    ASSERT_EQ(module.setFloat(instance, kAmount, 123456789.0f).raw, FF_SUCCESS);
    // 123456789 rounds to the float 123456792; six decimals would give "123456792.000000", 16
    // characters, so the last digit is cut to keep 15 plus the terminator.
    EXPECT_STREQ(module.displayValue(instance, kAmount).asText(), "123456792.00000");
    EXPECT_STREQ(module.displayValue(instance, kCaption).asText(), "hello");
    // An unknown index answers raw 0, a null text pointer, rather than a text.
    EXPECT_EQ(module.displayValue(instance, 99).raw, 0u);
}

TEST_F(HostInstance, ProcessFrameActivatesOnceThenProcesses)
{
    // A record with no inputs is enough for the test effect to process; only the record pointer
    // itself must be present.
    const ProcessFrameRecord frame{0, nullptr, 0};
    EXPECT_EQ(module.processFrame(instance, frame).raw, FF_SUCCESS);
    // The first frame on an inactive instance activates it before processing, so "activate"
    // precedes "frame".
    EXPECT_EQ(callLog(module, instance), "start;activate;frame");
    EXPECT_EQ(module.processFrame(instance, frame).raw, FF_SUCCESS);
    EXPECT_EQ(callsSince("start;activate;frame"), ";frame");

    // Input 0 is a null ProcessFrameRecord; the call must fail before activation or processing is
    // logged.
    EXPECT_TRUE(module.call(FF_PROCESS_OPENGL, 0, instance).failed()) << "null record";
    EXPECT_EQ(callsSince("start;activate;frame;frame"), "") << "nothing called for a null record";
}

TEST_F(HostInstance, ActivateAndDeactivateTrackTheActiveFlag)
{
    const ProcessFrameRecord frame{0, nullptr, 0};
    EXPECT_EQ(module.activate(instance).raw, FF_SUCCESS);
    EXPECT_EQ(module.processFrame(instance, frame).raw, FF_SUCCESS);
    EXPECT_EQ(module.deactivate(instance).raw, FF_SUCCESS);
    // Because deactivate cleared the flag, this frame reactivates first, giving
    // "deactivate;activate;frame" at the end of the log.
    EXPECT_EQ(module.processFrame(instance, frame).raw, FF_SUCCESS);
    EXPECT_EQ(callLog(module, instance), "start;activate;frame;deactivate;activate;frame");
}

TEST_F(HostInstance, RefusedActivationLeavesInstanceInactive)
{
    // kRefuse makes the test effect refuse both activation and deactivation while it is 1.
    ASSERT_EQ(module.setFloat(instance, kRefuse, 1.0f).raw, FF_SUCCESS);
    const std::string mark = callLog(module, instance);
    EXPECT_TRUE(module.activate(instance).failed());
    // Still inactive, so process frame activates again (ignoring the refusal).
    const ProcessFrameRecord frame{0, nullptr, 0};
    EXPECT_EQ(module.processFrame(instance, frame).raw, FF_SUCCESS);
    EXPECT_EQ(module.processFrame(instance, frame).raw, FF_SUCCESS);
    // Now active; a refused deactivation keeps it so.
    EXPECT_TRUE(module.deactivate(instance).failed());
    EXPECT_EQ(module.processFrame(instance, frame).raw, FF_SUCCESS);
    // Trace: the refused activate logs "activate"; the first frame finds the instance inactive and
    // logs "activate;frame"; the second logs only "frame"; the refused deactivate logs
    // "deactivate"; the last frame, still active, logs only "frame".
    EXPECT_EQ(callsSince(mark), ";activate;activate;frame;frame;deactivate;frame");
    // kRefuse is cleared before TearDown deinstantiates the instance.
    ASSERT_EQ(module.setFloat(instance, kRefuse, 0.0f).raw, FF_SUCCESS);
}

TEST_F(HostInstance, InputStatusFollowsMaximumInputCount)
{
    // Status 1 for input 0; indices 1 and 0xFFFFFFFF both fail, so only index 0 counts as an input
    // here.
    EXPECT_EQ(module.inputStatus(instance, 0).raw, 1u);
    EXPECT_TRUE(module.inputStatus(instance, 1).failed());
    EXPECT_TRUE(module.inputStatus(instance, 0xFFFFFFFF).failed());
}

TEST_F(HostInstance, HostInformationCodesSucceed)
{
    EXPECT_EQ(module.setTime(instance, 12.5).raw, FF_SUCCESS);
    EXPECT_EQ(module.setBeat(instance, 128.0f, 0.25f).raw, FF_SUCCESS);
    EXPECT_EQ(module.setHostIdentity(instance, "Test Host", "1.2").raw, FF_SUCCESS);
    EXPECT_EQ(module.setHostIdentity(instance, nullptr, nullptr).raw, FF_SUCCESS) << "null texts are empty texts";
    EXPECT_EQ(module.setSampleRate(instance, 48000).raw, FF_SUCCESS);
    EXPECT_EQ(module.resize(instance, ViewportRecord{0, 0, 32, 16}).raw, FF_SUCCESS);
    // Neither capability is enabled by the test effect, while the informational codes above all
    // succeed.
    EXPECT_TRUE(module.enableCapability(instance, FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION).failed());
    EXPECT_TRUE(module.enableCapability(instance, FF_CAP_SET_TIME).failed());
}

TEST_F(HostInstance, ElementValuesChangeOnlyTheInstanceRegistry)
{
    // The element value lands in this instance's registry only: the instance's default for element
    // 1 becomes 5 while the prototype's stays 1.
    EXPECT_EQ(module.setElementValue(instance, kMode, 1, 5.0f).raw, FF_SUCCESS);
    EXPECT_EQ(module.elementDefault(kMode, 1, instance).asFloat(), 5.0f);
    EXPECT_EQ(module.elementDefault(kMode, 1).asFloat(), 1.0f) << "the prototype keeps its value";
    // kMode has three elements, so element 3 is one past the end.
    EXPECT_TRUE(module.setElementValue(instance, kMode, 3, 5.0f).failed()) << "element past the end";
    EXPECT_TRUE(module.setElementValue(instance, 99, 0, 5.0f).failed()) << "missing index";
    EXPECT_EQ(module.elementCount(kMode, instance).raw, 3u);
    EXPECT_STREQ(module.elementName(kMode, 2, instance).asText(), "Blue");
}

TEST_F(HostInstance, EventsCountWithoutClearingAndDrainInOrder)
{
    // Showing "Extra" renames "Show_Extra" (display name, bit 2) and makes
    // "Extra" visible and renamed (bits 1 and 2).
    ASSERT_EQ(module.setFloat(instance, kShowExtra, 1.0f).raw, FF_SUCCESS);
    // The instance reports kExtra visible (1); the prototype, asked without a handle, still
    // reports it hidden (0).
    EXPECT_EQ(module.visibility(kExtra, instance).raw, 1u);
    EXPECT_EQ(module.visibility(kExtra).raw, 0u) << "the prototype is untouched";

    // A null event array asks only for the count; the 99 is overwritten with the number pending.
    EventListRecord countOnly{99, nullptr};
    EXPECT_EQ(module.events(instance, countOnly).raw, FF_SUCCESS);
    EXPECT_EQ(countOnly.numEvents, 2u);
    countOnly.numEvents = 0;
    EXPECT_EQ(module.events(instance, countOnly).raw, FF_SUCCESS);
    // Counting twice gives 2 both times, so a count-only call drains nothing.
    EXPECT_EQ(countOnly.numEvents, 2u) << "counting clears nothing";

    ParamEventRecord slots[4] = {};
    EventListRecord none{0, slots};
    EXPECT_EQ(module.events(instance, none).raw, FF_SUCCESS);
    // With a real array but capacity 0, nothing is copied and nothing is removed.
    EXPECT_EQ(none.numEvents, 0u) << "capacity 0 takes nothing";

    EventListRecord one{1, slots};
    // Capacity 1 takes the oldest event, the rename of kShowExtra.
    EXPECT_EQ(module.events(instance, one).raw, FF_SUCCESS);
    ASSERT_EQ(one.numEvents, 1u);
    EXPECT_EQ(slots[0].parameterNumber, kShowExtra);
    EXPECT_EQ(slots[0].eventFlags, FF_EVENT_FLAG_DISPLAY_NAME);

    EventListRecord rest{4, slots};
    // Capacity 4 gets only the one event left, kExtra with both its flags, showing events drain in
    // the order they were raised.
    EXPECT_EQ(module.events(instance, rest).raw, FF_SUCCESS);
    ASSERT_EQ(rest.numEvents, 1u);
    EXPECT_EQ(slots[0].parameterNumber, kExtra);
    EXPECT_EQ(slots[0].eventFlags, FF_EVENT_FLAG_VISIBILITY | FF_EVENT_FLAG_DISPLAY_NAME);

    EventListRecord after{4, slots};
    EXPECT_EQ(module.events(instance, after).raw, FF_SUCCESS);
    EXPECT_EQ(after.numEvents, 0u);
    // Input 0 is a null EventListRecord.
    EXPECT_TRUE(module.call(FF_GET_PARAM_EVENTS, 0, instance).failed()) << "null record";
}

TEST_F(HostInstance, DisplayNameCopiesAtMostTheBufferSize)
{
    // displayNameText reads the whole name; kCaption has none, so it reads empty.
    EXPECT_EQ(module.displayNameText(instance, kAmount), "Amount of goo");
    EXPECT_EQ(module.displayNameText(instance, kCaption), "") << "no display name set";

    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    // A size of 6 copies exactly "Amount", six bytes, and writes no terminator, so the remaining
    // '#' bytes are untouched.
    EXPECT_EQ(module.displayName(instance, kAmount, buffer, 6).raw, FF_SUCCESS);
    EXPECT_EQ(std::string(buffer, sizeof buffer), "Amount##########") << "no terminator written";

    std::memset(buffer, '#', sizeof buffer);
    // An unknown index still succeeds but leaves the buffer as it was.
    EXPECT_EQ(module.displayName(instance, 99, buffer, sizeof buffer).raw, FF_SUCCESS);
    EXPECT_EQ(buffer[0], '#') << "missing index copies nothing";
    // A zero size, a null buffer, a null instance and a null record each fail.
    EXPECT_TRUE(module.displayName(instance, kAmount, buffer, 0).failed());
    EXPECT_TRUE(module.displayName(instance, kAmount, nullptr, 16).failed());
    EXPECT_TRUE(module.displayName(nullptr, kAmount, buffer, sizeof buffer).failed());
    EXPECT_TRUE(module.call(FF_GET_PARAMETER_DISPLAY_NAME, 0, instance).failed());

    ASSERT_EQ(module.setFloat(instance, kShowExtra, 1.0f).raw, FF_SUCCESS);
    // Showing "Extra" also gives kExtra the display name "Extra shown".
    EXPECT_EQ(module.displayNameText(instance, kExtra), "Extra shown");
}

// Codes that take a record, called with a live instance and no record.
TEST_F(HostInstance, NullRecordsFailWithoutSideEffects)
{
    // The log is marked before the calls so callsSince can show that none of them reached the
    // instance.
    const std::string mark = callLog(module, instance);
    for (FFUInt32 code : {FF_SET_PARAMETER, FF_PROCESS_OPENGL, FF_SET_TIME, FF_RESIZE, FF_SET_PARAM_ELEMENT_VALUE,
                          FF_SET_BEATINFO, FF_SET_HOSTINFO, FF_GET_PARAM_EVENTS, FF_GET_PARAMETER_DISPLAY_NAME,
                          FF_GET_PARAM_ELEMENT_NAME, FF_GET_PARAM_ELEMENT_DEFAULT})
        EXPECT_TRUE(module.call(code, 0, instance).failed()) << "code " << code;
    EXPECT_EQ(callsSince(mark), "");
}

// Every instance code with a null handle, an invented one, and one that was
// de-instantiated. Records are valid, so only the handle is at fault.
TEST_F(HostInstance, BadHandlesAreRefusedForEveryInstanceCode)
{
    // A second instance is made and destroyed at once so its handle is one the module really
    // issued but no longer owns.
    const hostkit::Reply other = module.instantiate(kViewport);
    ASSERT_FALSE(other.failed());
    void* stale = other.asPointer();
    ASSERT_EQ(module.deinstantiate(stale).raw, FF_SUCCESS);

    // An int's address serves as an invented handle; it and the text buffer are checked afterwards
    // to show no call wrote through them.
    int notAnInstance = 0;
    double seconds = 1.0;
    SetParamRecord set{kAmount, fromFloat(0.5f)};
    ProcessFrameRecord frame{0, nullptr, 0};
    ViewportRecord viewport = kViewport;
    ElementRecord element{kMode, 0, 1.0f};
    BeatRecord beat{120.0f, 0.0f};
    HostInfoRecord host{"h", "v"};
    ParamEventRecord slot{};
    EventListRecord events{1, &slot};
    char text[8] = {};
    // The request is valid: index kAmount and an eight-byte buffer, so a refusal can only come
    // from the handle.
    StringRequestRecord request{kAmount, text, sizeof text};
    struct Case {
        FFUInt32 code;
        FFUInt64 input;
    };
    // Each code is paired with a well-formed input, so only the handle can make it fail.
    const Case cases[] = {
        {FF_GET_PARAMETER_DISPLAY, kAmount}, {FF_SET_PARAMETER, fromPointer(&set)},
        {FF_GET_PARAMETER, kAmount},         {FF_GET_INPUT_STATUS, 0},
        {FF_PROCESS_OPENGL, fromPointer(&frame)}, {FF_DEINSTANTIATE_GL, 0},
        {FF_SET_TIME, fromPointer(&seconds)}, {FF_CONNECT, 0},
        {FF_DISCONNECT, 0},                  {FF_RESIZE, fromPointer(&viewport)},
        {FF_SET_PARAM_ELEMENT_VALUE, fromPointer(&element)}, {FF_SET_BEATINFO, fromPointer(&beat)},
        {FF_SET_HOSTINFO, fromPointer(&host)}, {FF_SET_SAMPLERATE, 44100},
        {FF_GET_PARAM_EVENTS, fromPointer(&events)}, {FF_ENABLE_PLUGIN_CAP, FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION},
        {FF_GET_PARAMETER_DISPLAY_NAME, fromPointer(&request)},
    };
    // Each handle is tried against every code: null, invented, then stale.
    for (void* handle : {static_cast<void*>(nullptr), static_cast<void*>(&notAnInstance), stale}) {
        for (const Case& c : cases)
            EXPECT_TRUE(module.call(c.code, c.input, handle).failed()) << "code " << c.code << " handle " << handle;
    }
    EXPECT_EQ(notAnInstance, 0);
    // text is still empty, so FF_GET_PARAMETER_DISPLAY_NAME wrote nothing for any of the three
    // handles.
    EXPECT_EQ(text[0], '\0');
    // The codes that fall back to the prototype without a handle refuse a bad one.
    for (void* handle : {static_cast<void*>(&notAnInstance), stale}) {
        // Without a handle these queries answer for the prototype; with a bad one they must fail,
        // element names by returning a null text.
        EXPECT_TRUE(module.elementCount(kMode, handle).failed());
        EXPECT_EQ(module.elementName(kMode, 0, handle).raw, 0u);
        EXPECT_TRUE(module.elementDefault(kMode, 0, handle).failed());
        EXPECT_TRUE(module.visibility(kMode, handle).failed());
    }
    // The live instance's log is still "start", so no bad-handle call was routed to it.
    EXPECT_EQ(callLog(module, instance), "start") << "the live instance saw none of it";
}

TEST_F(HostInstance, UnknownCodesFail)
{
    // Codes the module does not handle; each must fail both without and with a live instance.
    const FFUInt32 unknown[] = {1, 3, 11, 12, 14, 24, 25, 26, 27, 28, 29, 30, 52, 53, 100, 0x7FFFFFFF, 0xFFFFFFFF};
    for (FFUInt32 code : unknown) {
        EXPECT_TRUE(module.call(code).failed()) << "code " << code;
        EXPECT_TRUE(module.call(code, 0, instance).failed()) << "code " << code << " with an instance";
    }
    EXPECT_EQ(callLog(module, instance), "start");
}

TEST(HostLifecycle, FailedInstantiateLeavesNothingBehind)
{
    vesktest::FreshModule module(VESK_TEST_MODULE_PATH);
    ASSERT_TRUE(module.loaded()) << module.error();
    const hostkit::Reply probe = module->instantiate(kViewport);
    ASSERT_FALSE(probe.failed());
    // liveObjects returns a count as a float; it is read through a working instance before and
    // after the failures.
    const float before = vesktest::liveObjects(*module, probe.asPointer());

    // The test effect cannot start on a zero-sized output.
    for (ViewportRecord bad : {ViewportRecord{0, 0, 0, 48}, ViewportRecord{0, 0, 64, 0}})
        EXPECT_TRUE(module->instantiate(bad).failed());
    // Input 0 is a null viewport record, which must also fail.
    EXPECT_TRUE(module->call(FF_INSTANTIATE_GL, 0).failed());
    // An unchanged count shows that every failed instantiate destroyed whatever it had made.
    EXPECT_EQ(vesktest::liveObjects(*module, probe.asPointer()), before) << "no instance leaked";
    EXPECT_EQ(module->deinstantiate(probe.asPointer()).raw, FF_SUCCESS);
}

TEST(HostLifecycle, PrototypeIsMadeOnDemandAndDestroyedByDeinitialise)
{
    vesktest::FreshModule module(VESK_TEST_MODULE_PATH);
    ASSERT_TRUE(module.loaded()) << module.error();
    // A parameter-count query on the fresh module creates the prototype.
    EXPECT_EQ(module->parameterCount().raw, kParamCount) << "code 4 first: makes the prototype";

    const hostkit::Reply reply = module->instantiate(kViewport);
    ASSERT_FALSE(reply.failed());
    void* instance = reply.asPointer();
    // Two live objects: the prototype and this instance.
    EXPECT_EQ(vesktest::liveObjects(*module, instance), 2.0f) << "prototype and instance";

    EXPECT_EQ(module->deinitialise().raw, FF_SUCCESS);
    // Deinitialise removes only the prototype, leaving one object.
    EXPECT_EQ(vesktest::liveObjects(*module, instance), 1.0f) << "only the prototype went";
    // The instance still formats its own default 0.5, and the query makes no new prototype: the
    // count stays 1.
    EXPECT_STREQ(module->displayValue(instance, kAmount).asText(), "0.500000") << "the live instance is untouched";
    EXPECT_EQ(vesktest::liveObjects(*module, instance), 1.0f);
    EXPECT_EQ(module->deinitialise().raw, FF_SUCCESS) << "twice is harmless";

    // The next parameter-count query builds a new prototype, bringing the count back to 2.
    EXPECT_EQ(module->parameterCount().raw, kParamCount) << "code 4 again: a new prototype";
    EXPECT_EQ(vesktest::liveObjects(*module, instance), 2.0f);

    EXPECT_EQ(module->deinstantiate(instance).raw, FF_SUCCESS);
    // The second deinstantiate of the same handle is refused.
    EXPECT_TRUE(module->deinstantiate(instance).failed()) << "a handle is good once";
}

// Code 19 deactivates an active instance first (ignoring a refusal), then
// stops its GL side, then destroys it; the destroyed instance's call log is
// read from the one that stays.
TEST(HostLifecycle, DeinstantiateDeactivatesAnActiveInstanceThenStopsItsGLThenDestroysIt)
{
    struct Case {
        const char* title;
        bool active;
        bool refusing;
        const char* lastCalls;
    };
    const Case cases[] = {
        {"active", true, false, ";deactivate;stop;destroy"},
        {"active, refusing to deactivate", true, true, ";deactivate;stop;destroy"},
        {"never activated", false, false, ";stop;destroy"},
    };
    hostkit::Module& module = vesktest::testModule();
    // The witness stays alive across every case; the destroyed instance's log is read back from it
    // through kFarewell.
    const hostkit::Reply witness = module.instantiate(kViewport);
    ASSERT_FALSE(witness.failed());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const hostkit::Reply reply = module.instantiate(kViewport);
        ASSERT_FALSE(reply.failed());
        // Each new instance gets a handle different from the witness's.
        EXPECT_NE(reply.raw, witness.raw);
        void* instance = reply.asPointer();
        if (c.active) {
            ASSERT_EQ(module.activate(instance).raw, FF_SUCCESS);
        }
        // kRefuse is set in every case, so its own "float" entry is part of the log captured next.
        ASSERT_EQ(module.setFloat(instance, kRefuse, c.refusing ? 1.0f : 0.0f).raw, FF_SUCCESS);
        const std::string before = callLog(module, instance);
        const float live = vesktest::liveObjects(module, witness.asPointer());
        EXPECT_EQ(module.deinstantiate(instance).raw, FF_SUCCESS);
        // Each deinstantiate lowers the live count by exactly one.
        EXPECT_EQ(vesktest::liveObjects(module, witness.asPointer()), live - 1.0f);
        const char* farewell = module.getParameter(witness.asPointer(), kFarewell).asText();
        ASSERT_NE(farewell, nullptr);
        // For the refusing case the expected tail matches the plain active one, since code 19
        // carries on after a refused deactivation; an instance never activated skips "deactivate".
        EXPECT_EQ(farewell, before + c.lastCalls);
    }
    // The witness is destroyed last, after it has reported every case.
    EXPECT_EQ(module.deinstantiate(witness.asPointer()).raw, FF_SUCCESS);
}

} // namespace
