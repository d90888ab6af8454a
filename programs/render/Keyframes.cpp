/*
 * Turns command-line NAME=VALUE settings into tracks of keyframes and evaluates them over time.
 * parseSetting finds the parameter, parseTrack splits the value into TIME:VALUE keys, and
 * parseValue checks each value against the parameter's kind. Track::valueAt holds or interpolates
 * between keys, and Track::text prints a track back in the form parseTrack reads.
 */
#include "programs/render/Keyframes.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace render {

namespace {

// The whole text as a finite number; no blanks, no trailing characters.
bool readNumber(const std::string& text, double& number)
{
    // strtod would skip leading blanks, so they are rejected first; trailing text fails the end
    // check. errno catches overflow such as 1e999, and isfinite rejects the inf and nan that
    // strtod accepts.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())))
        return false;
    char* end = nullptr;
    errno = 0;
    number = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && errno == 0 && std::isfinite(number);
}

std::string trimmed(const std::string& text)
{
    // Only spaces and tabs are trimmed, and an all-blank text becomes empty.
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Labels {"off","soft"} give: 0 "off", 1 "soft".
std::string optionList(const ParamInfo& param)
{
    std::string list;
    for (size_t e = 0; e < param.labels.size(); ++e)
        list += std::string(e ? ", " : "") + std::to_string(e) + " \"" + param.labels[e] + "\"";
    return list;
}

// One trailing s is optional, so "4s" and "4" both give 4. Negative times and a bare "s" are
// rejected.
bool readTime(const std::string& text, double& seconds)
{
    std::string number = text;
    if (!number.empty() && number.back() == 's')
        number.pop_back();
    return readNumber(number, seconds) && seconds >= 0.0;
}

} // namespace

// Tries 6 to 9 significant digits and keeps the first text that reads back as the same float; for
// example, 0.1f prints as "0.1". At 9 digits a float always round-trips.
std::string formatNumber(float value)
{
    char text[32];
    for (int precision = 6; precision <= 9; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value)
            break;
    }
    return text;
}

bool parseValue(const ParamInfo& param, const std::string& text, float& value, std::string& error)
{
    double number = 0.0;
    switch (param.kind) {
    case ParamKind::Option: {
        // A label name wins. Otherwise, with three labels, "2" is taken as an index, while "2.5"
        // and "3" are rejected.
        const int label = ParamTable::labelIndex(param, text);
        if (label >= 0) {
            value = static_cast<float>(label);
            return true;
        }
        if (readNumber(text, number) && number >= 0.0 && number < static_cast<double>(param.labels.size()) &&
            number == std::floor(number)) {
            value = static_cast<float>(number);
            return true;
        }
        const std::string close = ParamTable::nearestLabel(param, text);
        error = "\"" + text + "\" is not an option of " + param.name +
                (close.empty() ? std::string() : "; did you mean \"" + close + "\"?") + " (" + optionList(param) + ")";
        return false;
    }
    case ParamKind::Boolean:
        if (text == "true" || text == "on") {
            value = 1.0f;
            return true;
        }
        if (text == "false" || text == "off") {
            value = 0.0f;
            return true;
        }
        // "1.0" is accepted, because only the numeric value must be exactly 0 or 1.
        if (readNumber(text, number) && (number == 0.0 || number == 1.0)) {
            value = static_cast<float>(number);
            return true;
        }
        error = "value \"" + text + "\" for " + param.name + " is not 0, 1, true or false";
        return false;
    case ParamKind::Range:
        // Both ends of the range are included.
        if (readNumber(text, number) && number >= static_cast<double>(param.min) &&
            number <= static_cast<double>(param.max)) {
            value = static_cast<float>(number);
            return true;
        }
        error = "value \"" + text + "\" for " + param.name + " is not a number in " + formatNumber(param.min) +
                " .. " + formatNumber(param.max);
        return false;
    case ParamKind::Other:
        break;
    }
    // Other kinds, and any kind value not listed, end here.
    error = param.name + " (" + param.kindWord + ") cannot be set by vesk-render";
    return false;
}

bool parseTrack(const ParamInfo& param, const std::string& text, Track& track, std::string& error)
{
    track = Track{};
    track.param = &param;
    float value = 0.0f;
    // A label may itself hold a colon; a plain value is tried first.
    if (text.find(':') == std::string::npos || ParamTable::labelIndex(param, text) >= 0) {
        if (!parseValue(param, text, value, error))
            return false;
        track.keys.push_back({0.0, value});
        return true;
    }
    size_t start = 0;
    // The <= lets a trailing empty piece be read, so "0s:1," fails as malformed. The loop ends
    // once start passes the end. Only the first colon splits a key, so the value may itself hold
    // colons.
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string key = trimmed(text.substr(start, comma - start));
        const size_t colon = key.find(':');
        double seconds = 0.0;
        if (colon == std::string::npos || !readTime(trimmed(key.substr(0, colon)), seconds)) {
            error = "malformed keyframe \"" + key + "\" for " + param.name +
                    ": expected TIME:VALUE pairs such as 0s:0.2,4s:0.9";
            return false;
        }
        if (!track.keys.empty() && seconds <= track.keys.back().seconds) {
            error = "malformed keyframe \"" + key + "\" for " + param.name + ": key times must increase";
            return false;
        }
        if (!parseValue(param, trimmed(key.substr(colon + 1)), value, error))
            return false;
        track.keys.push_back({seconds, value});
        start = comma + 1;
    }
    return true;
}

bool parseSetting(const ParamTable& table, const std::string& setting, Track& track, std::string& error)
{
    // The split is at the first '=', so a value may contain '='.
    const size_t eq = setting.find('=');
    if (eq == std::string::npos) {
        error = "expected NAME=VALUE, got \"" + setting + "\"";
        return false;
    }
    const std::string name = setting.substr(0, eq);
    const ParamInfo* param = table.find(name);
    if (!param) {
        const std::string close = table.nearestName(name);
        error = "the module has no parameter named \"" + name + "\"" +
                (close.empty() ? std::string() : "; did you mean \"" + close + "\"?") + " (see --list-params)";
        return false;
    }
    return parseTrack(*param, setting.substr(eq + 1), track, error);
}

float Track::valueAt(double seconds) const
{
    if (keys.empty())
        return param ? param->defaultValue : 0.0f;
    // Before the first key the first value holds, and at or after the last key the last value
    // holds.
    if (seconds <= keys.front().seconds)
        return keys.front().value;
    for (size_t i = 1; i < keys.size(); ++i) {
        const Key& next = keys[i];
        if (seconds >= next.seconds)
            continue;
        const Key& previous = keys[i - 1];
        // For keys 0s:0.2 and 4s:0.9 at 1 s, f = 0.25 and the result is 0.2 + 0.7 × 0.25 = 0.375.
        // A stepped parameter holds 0.2 instead.
        if (param && param->stepped())
            return previous.value;
        const double f = (seconds - previous.seconds) / (next.seconds - previous.seconds);
        return static_cast<float>(previous.value + (next.value - previous.value) * f);
    }
    return keys.back().value;
}

std::string Track::text() const
{
    auto valueText = [this](float value) {
        if (param && param->kind == ParamKind::Option) {
            const size_t index = static_cast<size_t>(value);
            if (index < param->labels.size())
                return param->labels[index];
        }
        return formatNumber(value);
    };
    // A single key prints without its time, so it reads back through parseTrack's single-value
    // path. Option values print as labels when their index is in range.
    if (keys.size() == 1)
        return valueText(keys.front().value);
    std::string text;
    for (const Key& key : keys)
        text += std::string(text.empty() ? "" : ",") + formatNumber(static_cast<float>(key.seconds)) + "s:" +
                valueText(key.value);
    return text;
}

} // namespace render
