/*
 * Reads settings files into the NAME=VALUE texts that --param takes, and writes the current
 * settings back out as JSON. Both readers go through readJsonObject, which requires one top-level
 * object, and turn each value into text with valueText. ordered_json keeps the file's key order,
 * so the settings come out in that order. chainSettingsJson nests the output of settingsJson under
 * each module's key.
 */
#include "programs/render/Settings.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace render {

namespace {

bool readJsonObject(const std::string& path, nlohmann::ordered_json& json, std::string& error)
{
    std::error_code code;
    // A folder gets its own message here instead of reaching the open or parse errors below.
    if (std::filesystem::is_directory(path, code)) {
        error = "settings file " + path + " is a folder";
        return false;
    }
    std::ifstream file(path);
    if (!file) {
        error = "cannot read settings file " + path;
        return false;
    }
    try {
        json = nlohmann::ordered_json::parse(file);
    } catch (const nlohmann::json::exception& e) {
        error = "settings file " + path + " is not valid JSON: " + e.what();
        return false;
    }
    if (!json.is_object()) {
        error = "settings file " + path + " must hold one JSON object of parameter names and values";
        return false;
    }
    return true;
}

// The value as --param writes it; `name` only for the message.
bool valueText(const std::string& path, const std::string& name, const nlohmann::ordered_json& value,
               std::string& text, std::string& error)
{
    if (value.is_string())
        text = value.get<std::string>();
    else if (value.is_boolean())
        text = value.get<bool>() ? "true" : "false";
    else if (value.is_number()) {
        // As a double: a float conversion of a huge number is undefined;
        // the range check refuses it instead.
        char number[32];
        // Nine significant digits: 0.7 prints as 0.7 and 123456789012 as 1.23456789e+11.
        std::snprintf(number, sizeof number, "%.9g", value.get<double>());
        text = number;
    } else {
        // Null, arrays and objects end up here and are refused.
        error = "settings file " + path + ": the value of \"" + name + "\" must be a number or a text";
        return false;
    }
    return true;
}

} // namespace

bool readSettingsFile(const std::string& path, std::vector<std::string>& settings, std::string& error)
{
    nlohmann::ordered_json json;
    if (!readJsonObject(path, json, error))
        return false;
    for (const auto& [name, value] : json.items()) {
        std::string text;
        if (!valueText(path, name, value, text, error))
            return false;
        settings.push_back(name + "=" + text);
    }
    return true;
}

bool readChainSettingsFile(const std::string& path, std::vector<ScopedSetting>& settings, std::string& error)
{
    nlohmann::ordered_json json;
    if (!readJsonObject(path, json, error))
        return false;
    for (const auto& [name, value] : json.items()) {
        std::string text;
        // A plain value at the top level applies to the whole chain and is stored with an empty
        // module.
        if (!value.is_object()) {
            if (!valueText(path, name, value, text, error))
                return false;
            settings.push_back({std::string(), name + "=" + text});
            continue;
        }
        for (const auto& [inner, innerValue] : value.items()) {
            // Errors name the value as Module.Param; an object nested inside a module's object is
            // refused by valueText.
            if (!valueText(path, name + "." + inner, innerValue, text, error))
                return false;
            settings.push_back({name, inner + "=" + text});
        }
    }
    return true;
}

std::string settingsJson(const ParamTable& table, const std::vector<Track>& tracks)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const ParamInfo& param : table.all()) {
        if (param.kind == ParamKind::Other)
            continue;
        // A parameter without a given track gets one key at time 0 holding its default; each
        // matching track replaces it, so the last one given wins.
        Track track{&param, {{0.0, param.defaultValue}}};
        for (const Track& given : tracks)
            if (given.param == &param)
                track = given;
        const std::string text = track.text();
        // Options and animated tracks stay text (such as 0s:0.2,4s:0.9); a constant numeric value
        // becomes a JSON number by parsing its text.
        if (param.kind == ParamKind::Option || track.animated())
            json[param.name] = text;
        else
            json[param.name] = std::stod(text);
    }
    return json.dump(2) + "\n";
}

std::string chainSettingsJson(const std::vector<ModuleSettings>& modules)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const ModuleSettings& m : modules)
        json[m.key] = nlohmann::ordered_json::parse(settingsJson(*m.table, m.tracks));
    return json.dump(2) + "\n";
}

} // namespace render
