/*
 * Turns the kit's parameter records into ParamInfo entries and produces the values a scenario
 * sends: defaults, corners, random in-range, hostile and drifting values. Each list holds one
 * value per parameter in table order, each carrying its index and whether it is text. All random
 * values draw from the caller's generator, so a seed reproduces a run only when the calls come in
 * the same order. describe renders values for failure lines, and send delivers one value to an
 * instance.
 */
#include "programs/validate/ParamTable.h"

#include "programs/kit/ParameterRecords.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace validate {

using namespace ffgl;

namespace {

float uniform(std::mt19937_64& rng, float lo, float hi)
{
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}

} // namespace

bool ParamTable::read(const hostkit::Module& module, std::string& error)
{
    // Emptied first, so a failed read leaves the table empty rather than holding an earlier
    // module's parameters.
    params.clear();
    std::vector<hostkit::ParameterRecord> records;
    if (!hostkit::readParameters(module, records, error))
        return false;
    for (const hostkit::ParameterRecord& r : records) {
        ParamInfo p;
        p.index = r.index;
        p.name = r.name;
        p.type = r.type;
        p.isText = r.isText;
        p.defaultText = r.defaultText;
        p.defaultValue = r.defaultValue;
        p.min = r.min;
        p.max = r.max;
        p.elementCount = r.elementCount;
        p.elementNames = r.elementNames;
        p.elementValues = r.elementValues;
        p.visible = r.visible;
        params.push_back(std::move(p));
    }
    return true;
}

std::vector<ParamValue> ParamTable::defaults() const
{
    std::vector<ParamValue> values;
    for (const ParamInfo& p : params) {
        ParamValue v;
        v.index = p.index;
        v.isText = p.isText;
        v.value = p.defaultValue;
        v.text = p.defaultText;
        values.push_back(v);
    }
    return values;
}

std::vector<ParamValue> ParamTable::inRange(std::mt19937_64& rng) const
{
    std::vector<ParamValue> values;
    for (const ParamInfo& p : params)
        values.push_back(inRange(p, rng));
    return values;
}

// Defaults come first and keep their label; the others are labelled from their values. With no
// parameters only the defaults set is returned; with parameters and randomSets 3 there are six
// sets, and the three random ones consume the generator in turn.
std::vector<ParamSet> ParamTable::sets(int randomSets, std::mt19937_64& rng) const
{
    std::vector<ParamSet> result = {{"defaults", defaults()}};
    if (params.empty())
        return result;
    result.push_back({"", corner(false)});
    result.push_back({"", corner(true)});
    for (int k = 0; k < randomSets; ++k)
        result.push_back({"", inRange(rng)});
    for (ParamSet& set : result)
        if (set.label.empty())
            set.label = describe(*this, set.values);
    return result;
}

std::vector<ParamValue> ParamTable::corner(bool high) const
{
    // Starting from the defaults leaves text parameters and ranges without finite bounds at their
    // defaults. An option takes its first or last element value, not an index.
    std::vector<ParamValue> values = defaults();
    for (ParamValue& v : values) {
        const ParamInfo& p = params[v.index];
        if (p.isText)
            continue;
        if (p.type == FF_TYPE_OPTION && !p.elementValues.empty())
            v.value = high ? p.elementValues.back() : p.elementValues.front();
        else if (p.type == FF_TYPE_BOOLEAN || p.type == FF_TYPE_EVENT)
            v.value = high ? 1.0f : 0.0f;
        else if (std::isfinite(p.min) && std::isfinite(p.max))
            v.value = high ? p.max : p.min;
    }
    return values;
}

ParamValue ParamTable::inRange(const ParamInfo& p, std::mt19937_64& rng) const
{
    ParamValue v;
    v.index = p.index;
    v.isText = p.isText;
    if (p.isText) {
        v.text = p.defaultText;
        return v;
    }
    switch (p.type) {
    case FF_TYPE_OPTION:
        // An option with no element values keeps ParamValue's 0.
        if (!p.elementValues.empty()) {
            std::uniform_int_distribution<size_t> pick(0, p.elementValues.size() - 1);
            v.value = p.elementValues[pick(rng)];
        }
        break;
    case FF_TYPE_BOOLEAN:
    case FF_TYPE_EVENT:
        // Uses the generator's lowest bit, so 0 and 1 come about equally often.
        v.value = (rng() & 1) ? 1.0f : 0.0f;
        break;
    case FF_TYPE_INTEGER:
        // The bounds may come in either order, and the draw is rounded: with min 0 and max 10, a
        // draw of 3.6 gives 4.
        v.value = std::round(uniform(rng, std::min(p.min, p.max), std::max(p.min, p.max)));
        break;
    default:
        if (std::isfinite(p.min) && std::isfinite(p.max) && p.min < p.max)
            v.value = uniform(rng, p.min, p.max);
        else
            v.value = p.defaultValue;
        break;
    }
    return v;
}

ParamValue ParamTable::hostile(const ParamInfo& p, std::mt19937_64& rng) const
{
    ParamValue v;
    v.index = p.index;
    v.isText = p.isText;
    if (p.isText) {
        // Six text cases picked by rng() % 6: empty, a 10000-character text, malformed bytes,
        // format directives, a null pointer, or the default.
        switch (rng() % 6) {
        case 0: v.text.clear(); break;
        case 1: v.text = std::string(10000, 'x'); break;
        case 2: v.text = "\xff\xfe\xc3(\xe2\x82 not UTF-8"; break;
        case 3: v.text = "%s%s%n%d"; break;
        case 4: v.nullText = true; break;
        default: v.text = p.defaultText; break;
        }
        return v;
    }
    // Infinite bounds fall back to 0 and 1, and an empty range gets span 1, so min = max = 0 still
    // yields offsets of ±0.25 and ±10.
    const float lo = std::isfinite(p.min) ? p.min : 0.0f;
    const float hi = std::isfinite(p.max) ? p.max : 1.0f;
    const float span = std::fabs(hi - lo) > 0.0f ? std::fabs(hi - lo) : 1.0f;
    // With elementCount 3, the option entries below are 3, 10, -1, 2.5 and 0.5.
    const float count = static_cast<float>(p.elementCount);
    const float special[] = {
        std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
        -0.0f,
        0.0f,
        std::numeric_limits<float>::denorm_min(),
        -1e-40f,
        1e9f,
        -1e9f,
        3e38f,
        -3e38f,
        lo,
        hi,
        std::nextafter(hi, std::numeric_limits<float>::infinity()),
        std::nextafter(lo, -std::numeric_limits<float>::infinity()),
        hi + 0.25f * span,
        lo - 0.25f * span,
        // Option indices: one past the end, far past, negative, fractional.
        count,
        count + 7.0f,
        -1.0f,
        count - 0.5f,
        0.5f,
    };
    // Half the time a plain in-range value, so the hostile ones meet every
    // combination of the others.
    if (rng() % 2 == 0)
        return inRange(p, rng);
    // A quarter of the rest anywhere within ten spans of the range.
    if (rng() % 4 == 0) {
        v.value = uniform(rng, lo - 10.0f * span, hi + 10.0f * span);
        return v;
    }
    // Overall, half the values are in range, an eighth come from the wide draw, and three eighths
    // are one of the 22 entries above, each equally likely.
    std::uniform_int_distribution<size_t> pick(0, sizeof special / sizeof special[0] - 1);
    v.value = special[pick(rng)];
    return v;
}

ParamValue ParamTable::drifting(const ParamInfo& p, double phase) const
{
    ParamValue v;
    v.index = p.index;
    v.isText = p.isText;
    if (p.isText) {
        v.text = p.defaultText;
        return v;
    }
    // Each parameter drifts at its own pace so they do not move in lock step.
    const double wave = 0.5 + 0.5 * std::sin(6.283185307179586 * phase * (1.0 + 0.37 * p.index) + p.index);
    switch (p.type) {
    case FF_TYPE_OPTION:
    case FF_TYPE_BOOLEAN:
    case FF_TYPE_EVENT:
        v.value = p.defaultValue; // switching options is not "slowly varying"
        break;
    default:
        if (std::isfinite(p.min) && std::isfinite(p.max) && p.min < p.max)
            v.value = static_cast<float>(p.min + (p.max - p.min) * wave);
        else
            v.value = p.defaultValue;
        break;
    }
    return v;
}

std::string describe(const ParamTable& table, const ParamValue& value)
{
    const std::string name =
        value.index < table.params.size() ? table.params[value.index].name : "#" + std::to_string(value.index);
    if (value.isText) {
        if (value.nullText)
            return name + "=(null text)";
        // Bytes outside printable ASCII show as '?', and "..." marks a cut: the 10000-x text shows
        // as 24 x's and then the ellipsis.
        std::string shown = value.text.substr(0, 24);
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
                c = '?';
        return name + "=\"" + shown + (value.text.size() > 24 ? "...\"" : "\"");
    }
    char number[48];
    // %.9g gives enough digits to tell any two floats apart.
    std::snprintf(number, sizeof number, "%.9g", static_cast<double>(value.value));
    if (value.value == 0.0f && std::signbit(value.value))
        std::snprintf(number, sizeof number, "-0");
    return name + "=" + number;
}

std::string describe(const ParamTable& table, const std::vector<ParamValue>& values)
{
    std::string text;
    for (const ParamValue& v : values)
        text += (text.empty() ? "" : ", ") + describe(table, v);
    return text.empty() ? "(none)" : text;
}

hostkit::Reply send(const hostkit::Module& module, void* instance, const ParamValue& value)
{
    // A text value goes as a C string, or as a null pointer when nullText is set; any other value
    // goes as a float, and the module's reply is returned as it came.
    if (value.isText)
        return module.setText(instance, value.index, value.nullText ? nullptr : value.text.c_str());
    return module.setFloat(instance, value.index, value.value);
}

} // namespace validate
