#include "programs/render/Settings.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace render {

bool readSettingsFile(const std::string& path, std::vector<std::string>& settings, std::string& error)
{
    std::ifstream file(path);
    if (!file) {
        error = "cannot read settings file " + path;
        return false;
    }
    nlohmann::ordered_json json;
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
    for (const auto& [name, value] : json.items()) {
        std::string text;
        if (value.is_string())
            text = value.get<std::string>();
        else if (value.is_boolean())
            text = value.get<bool>() ? "true" : "false";
        else if (value.is_number()) {
            // As a double: a float conversion of a huge number is undefined;
            // the range check refuses it instead.
            char number[32];
            std::snprintf(number, sizeof number, "%.9g", value.get<double>());
            text = number;
        }
        else {
            error = "settings file " + path + ": the value of \"" + name + "\" must be a number or a text";
            return false;
        }
        settings.push_back(name + "=" + text);
    }
    return true;
}

std::string settingsJson(const ParamTable& table, const std::vector<Track>& tracks)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const ParamInfo& param : table.all()) {
        if (param.kind == ParamKind::Other)
            continue;
        Track track{&param, {{0.0, param.defaultValue}}};
        for (const Track& given : tracks)
            if (given.param == &param)
                track = given;
        const std::string text = track.text();
        if (param.kind == ParamKind::Option || track.animated())
            json[param.name] = text;
        else
            json[param.name] = std::stod(text);
    }
    return json.dump(2) + "\n";
}

} // namespace render
