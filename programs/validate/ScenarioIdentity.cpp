// identity: what the module says about itself and its parameters, checked for
// consistency across every code that reports it, from the prototype and from
// a live instance, plus the failure answers for unknown codes, indices and
// null records.

#include "programs/validate/Validator.h"

#include "programs/validate/Frames.h"

#include <cmath>
#include <cstring>
#include <set>

namespace validate {

using namespace ffgl;

namespace {

constexpr const char* kName = "identity";

// Returns false on any byte outside 32..126, so control characters and non-ASCII bytes both fail;
// an empty string passes, which is why the callers at 410, 439 and 459 test for emptiness
// separately.
bool printable(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 32 || c > 126)
            return false;
    return true;
}

// Exactly the fifteen type constants listed count as known; any other value is reported at 441 as
// an unknown type.
bool knownType(FFUInt32 type)
{
    switch (type) {
    case FF_TYPE_BOOLEAN: case FF_TYPE_EVENT: case FF_TYPE_RED: case FF_TYPE_GREEN: case FF_TYPE_BLUE:
    case FF_TYPE_STANDARD: case FF_TYPE_OPTION: case FF_TYPE_BUFFER: case FF_TYPE_INTEGER: case FF_TYPE_FILE:
    case FF_TYPE_TEXT: case FF_TYPE_HUE: case FF_TYPE_SATURATION: case FF_TYPE_BRIGHTNESS: case FF_TYPE_ALPHA:
        return true;
    default:
        return false;
    }
}

// Copies at most 4096 bytes up to the first NUL, so an unterminated module string cannot run the
// read past that bound; a null pointer becomes an empty string, which then compares equal to an
// empty expected text at 524 and 538.
std::string text(const char* p) { return p ? std::string(p, strnlen(p, 4096)) : std::string(); }

// Everything here hangs off the code 0 record, so a null answer ends the function; every later
// check records its failure and carries on, so one run reports every mismatch at once.
void checkInfo(Session& s, ScenarioResult& r)
{
    const PluginInfoRecord* info = s.module.info();
    if (!r.check(info != nullptr, "code 0 (plug-in information) failed"))
        return;
    r.check(info->APIMajorVersion == 2, "API major version is " + std::to_string(info->APIMajorVersion) + ", not 2");
    // The identifier field is four characters with no room for a terminator, so strnlen stops at
    // 4; a NUL inside the field shortens the string, e.g. "AB" followed by two NULs gives "AB",
    // size 2, and fails.
    const std::string id(info->PluginUniqueID, strnlen(info->PluginUniqueID, 4));
    r.check(id.size() == 4 && printable(id), "the identifier is not four printable characters: \"" + id + "\"");
    // The name field is read the same way, capped at 16 characters, so a name filling the field
    // without a terminator still reads as 16 characters.
    const std::string name(info->PluginName, strnlen(info->PluginName, 16));
    r.check(!name.empty() && printable(name), "the plug-in name is empty or not printable");
    r.check(info->PluginType == FF_EFFECT, "the plug-in type is " + std::to_string(info->PluginType) +
                                               ", not an effect (0); the frame scenarios assume one input");
    // Pointers are compared, so the second call must answer the very same record, not merely an
    // equal copy.
    r.check(s.module.info() == info, "code 0 answers a different record on a second call");

    const PluginExtendedInfoRecord* extended = s.module.extendedInfo();
    if (r.check(extended != nullptr, "code 13 (extended information) failed")) {
        r.check(extended->Description != nullptr && extended->About != nullptr,
                "code 13: description or about is a null pointer");
        // A nonzero data size needs a block; with size 0 the block pointer is not examined.
        r.check(extended->FreeFrameExtendedDataSize == 0 || extended->FreeFrameExtendedDataBlock != nullptr,
                "code 13: extended data size without a data block");
    }
    // Initialise happens here, and runIdentity calls checkInfo first; checkInstance undoes it with
    // de-initialise at 555.
    r.check(s.module.initialise().succeeded(), "code 34 (initialise) failed");
    r.check(s.module.capability(FF_CAP_SET_TIME).asUInt() <= 1, "capability 5 (host time) is not 0 or 1");
    const FFUInt32 minInputs = s.module.capability(FF_CAP_MINIMUM_INPUT_FRAMES).asUInt();
    const FFUInt32 maxInputs = s.module.capability(FF_CAP_MAXIMUM_INPUT_FRAMES).asUInt();
    r.check(minInputs <= maxInputs, "minimum input count " + std::to_string(minInputs) + " above the maximum " +
                                        std::to_string(maxInputs));
    // Together with 426 this bounds the input counts to 1..63, with the minimum no higher than the
    // maximum.
    r.check(maxInputs >= 1 && maxInputs < 64, "an effect with maximum input count " + std::to_string(maxInputs));
    r.figure("inputs", maxInputs);
}

// Cross-checks the table already read into s.params against per-index answers from the prototype;
// the names set rejects a repeated name because insert answers false for a name it already holds.
void checkTable(Session& s, ScenarioResult& r)
{
    const ParamTable& table = s.params;
    r.figure("parameters", static_cast<double>(table.params.size()));
    std::set<std::string> names;
    for (const ParamInfo& p : table.params) {
        const std::string at = "parameter " + std::to_string(p.index) + " \"" + p.name + "\": ";
        r.check(!p.name.empty() && printable(p.name), at + "empty or unprintable name (code 5)");
        r.check(names.insert(p.name).second, at + "the name is used twice");
        r.check(knownType(p.type), at + "unknown type " + std::to_string(p.type) + " (code 15)");
        const hostkit::Reply usage = s.module.usage(p.index);
        r.check(!usage.failed() && usage.asUInt() <= 1, at + "usage (code 32) is not 0 or 1");
        const hostkit::Reply visible = s.module.visibility(p.index);
        r.check(!visible.failed() && visible.asUInt() <= 1, at + "visibility (code 45) is not 0 or 1");
        r.check(printable(s.module.groupText(p.index)), at + "unprintable group (code 50)");
        // A text parameter has no numeric default, range or elements, so once code 6 answers a
        // non-null text the rest of the loop body is skipped.
        if (p.isText) {
            r.check(s.module.parameterDefault(p.index).asText() != nullptr, at + "text default (code 6) is null");
            continue;
        }
        r.check(std::isfinite(p.defaultValue), at + "default (code 6) is not finite");
        if (p.type == FF_TYPE_OPTION) {
            r.check(p.elementCount >= 1 && p.elementCount <= 1024,
                    at + "option with " + std::to_string(p.elementCount) + " elements (code 31)");
            std::set<std::string> labels;
            bool defaultIsElement = false;
            for (size_t e = 0; e < p.elementNames.size(); ++e) {
                const std::string element = at + "element " + std::to_string(e) + ": ";
                r.check(!p.elementNames[e].empty() && printable(p.elementNames[e]),
                        element + "empty or unprintable name (code 35)");
                r.check(labels.insert(p.elementNames[e]).second, element + "label \"" + p.elementNames[e] +
                                                                      "\" used twice");
                r.check(std::isfinite(p.elementValues[e]), element + "value (code 36) not finite");
                // Exact float equality: a default of 0.5 matches an element value of 0.5 but not
                // 0.5000001.
                defaultIsElement = defaultIsElement || p.elementValues[e] == p.defaultValue;
            }
            r.check(defaultIsElement, at + "the default " + std::to_string(p.defaultValue) +
                                          " is none of the elements' values");
            // Index elementCount is one past the last element; with 3 elements, index 3 must
            // answer a null name.
            r.check(s.module.elementName(p.index, p.elementCount).asText() == nullptr,
                    at + "code 35 names an element past the end");
        } else if (p.type == FF_TYPE_STANDARD || p.type == FF_TYPE_INTEGER) {
            r.check(std::isfinite(p.min) && std::isfinite(p.max) && p.min < p.max,
                    at + "range (code 41) " + std::to_string(p.min) + " .. " + std::to_string(p.max) +
                        " is not an interval");
            // Using min and max of the two ends keeps this check meaningful even when 471 has
            // already failed on a reversed range.
            r.check(p.defaultValue >= std::min(p.min, p.max) && p.defaultValue <= std::max(p.min, p.max),
                    at + "default " + std::to_string(p.defaultValue) + " outside its range " +
                        std::to_string(p.min) + " .. " + std::to_string(p.max));
        } else if (p.type == FF_TYPE_BOOLEAN) {
            r.check(p.defaultValue == 0.0f || p.defaultValue == 1.0f, at + "boolean default is not 0 or 1");
        }
    }

    // Answers for indices that do not exist.
    const FFUInt32 count = static_cast<FFUInt32>(table.params.size());
    // Besides the first two missing indices, 0x7FFFFFFF tries the largest signed value and
    // 0xFFFFFFFF the value that wraps to 0 when one is added.
    for (FFUInt32 bad : {count, count + 1, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        const std::string at = "missing index " + std::to_string(bad) + ": ";
        r.check(s.module.parameterName(bad).asText() == nullptr, at + "code 5 answers a name");
        r.check(s.module.parameterType(bad).failed(), at + "code 15 does not fail");
        r.check(s.module.parameterDefault(bad).failed(), at + "code 6 does not fail");
        r.check(s.module.elementCount(bad).failed(), at + "code 31 does not fail");
        r.check(s.module.elementName(bad, 0).asText() == nullptr, at + "code 35 answers a name");
        r.check(s.module.visibility(bad).failed(), at + "code 45 does not fail");
        // The buffer starts zeroed and code 50 is offered one byte less than its size, so
        // buffer[0] stays 0 only if nothing was written.
        char buffer[8] = {};
        s.module.group(bad, buffer, sizeof buffer - 1);
        r.check(buffer[0] == 0, at + "code 50 wrote a group");
    }
}

// The unknown codes and the records a host must never leave out.
void checkBoundary(Session& s, ScenarioResult& r)
{
    // Every code in this list must answer failure; 0xFFFFFFFF is the largest code that can be
    // sent.
    for (FFUInt32 code : {1u, 3u, 11u, 12u, 14u, 24u, 25u, 26u, 27u, 28u, 29u, 30u, 52u, 100u, 0xFFFFFFFFu})
        r.check(s.module.call(code).failed(), "unknown code " + std::to_string(code) + " does not fail");
    // Codes that act on an instance must answer failure when the instance argument is null.
    for (FFUInt32 code : {7u, 8u, 9u, 16u, 17u, 19u, 20u, 21u, 22u, 23u, 37u, 38u, 39u, 46u, 51u})
        r.check(s.module.call(code, 0, nullptr).failed(),
                "instance code " + std::to_string(code) + " with a null instance does not fail");
    for (FFUInt32 code : {18u, 41u, 42u, 50u})
        r.check(s.module.call(code, 0).failed(), "code " + std::to_string(code) + " with a null record does not fail");
    // Code 35 with a null record may answer 0 or FF_FAIL; any other raw value counts as a pointer
    // and fails.
    const FFUInt64 element = s.module.call(FF_GET_PARAM_ELEMENT_NAME, 0).raw;
    r.check(element == 0 || element == FF_FAIL, "code 35 with a null record answers a pointer");
}

// A live instance must tell the same story as the prototype.
void checkInstance(Session& s, ScenarioResult& r)
{
    // Instance-bound answers need a live instance at the session size; if starting fails, no
    // instance check runs.
    FrameDriver driver(s.module);
    std::string error;
    if (!r.check(driver.start(s.options.width, s.options.height, error), "instantiate failed: " + error))
        return;
    void* instance = driver.instance();
    for (const ParamInfo& p : s.params.params) {
        const std::string at = "parameter " + std::to_string(p.index) + " \"" + p.name + "\" in an instance: ";
        // Mismatched current values only produce notes, not failures, since a parameter's value
        // may differ from its default.
        const hostkit::Reply value = s.module.getParameter(instance, p.index);
        if (p.isText) {
            if (text(value.asText()) != p.defaultText)
                r.note(at + "code 9 is not the default text");
        } else {
            // A read-only status parameter may legitimately differ; hosts cope.
            if (!(std::fabs(value.asFloat() - p.defaultValue) < 1e-6f))
                r.note(at + "code 9 gives " + std::to_string(value.asFloat()) + ", the default is " +
                       std::to_string(p.defaultValue));
        }
        // Display values (code 7) are demanded only of numeric parameters that are not options.
        if (!p.isText && p.type != FF_TYPE_OPTION) {
            const char* display = s.module.displayValue(instance, p.index).asText();
            r.check(display != nullptr && printable(text(display)), at + "display value (code 7) missing");
        }
        r.check(s.module.elementCount(p.index, instance).asUInt() == p.elementCount, at + "code 31 disagrees");
        for (size_t e = 0; e < p.elementNames.size(); ++e)
            r.check(text(s.module.elementName(p.index, static_cast<FFUInt32>(e), instance).asText()) ==
                        p.elementNames[e],
                    at + "code 35 disagrees for element " + std::to_string(e));
        // Only an answer of exactly 1 reads as visible; 0, any other value or a failure all read
        // as hidden.
        r.check((s.module.visibility(p.index, instance).asUInt() == 1) == p.visible, at + "code 45 disagrees");
        const std::string display = s.module.displayNameText(instance, p.index);
        r.check(printable(display), at + "unprintable display name (code 51)");
        // A short buffer gets exactly its size and no more.
        char small[5] = {0, 0, 0, 0, 0x55};
        // Code 51 is given size 4 for a 5-byte array whose last byte is 0x55; writing at most 4
        // bytes leaves that marker intact.
        s.module.displayName(instance, p.index, small, 4);
        r.check(small[4] == 0x55, at + "code 51 wrote past the buffer size");
    }
    EventListRecord events{0, nullptr};
    // The record starts with zero events and a null list; the call must succeed and report no more
    // events than the table has parameters.
    r.check(s.module.events(instance, events).succeeded() && events.numEvents <= s.params.params.size(),
            "code 46 (parameter events) fails or counts more events than parameters");
    r.check(s.module.inputStatus(instance, 0).asUInt() <= 1, "code 16 (input status) for input 0 is not 0 or 1");
    // The instance is stopped first, so de-initialise runs with no instance of this scenario
    // alive.
    driver.stop();
    // De-initialise drops the prototype; the table must come back the same.
    r.check(s.module.deinitialise().succeeded(), "code 2 (de-initialise) failed");
    ParamTable again;
    std::string readError;
    // After de-initialise a fresh read must succeed and give the same parameter count; names,
    // types and ranges are not compared again.
    r.check(again.read(s.module, readError) && again.params.size() == s.params.params.size(),
            "after code 2 the parameter table reads differently");
}

} // namespace

void runIdentity(Session& s, ScenarioResult& r)
{
    // checkInstance runs last because it ends by de-initialising the module and rereading its
    // table; the first three checks all query the prototype.
    checkInfo(s, r);
    checkTable(s, r);
    checkBoundary(s, r);
    checkInstance(s, r);
}

} // namespace validate
