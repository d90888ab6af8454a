#pragma once
// Settings files: a JSON object whose keys are parameter names and whose
// values take the same forms as --param, e.g.
//   { "Palette": "Blood", "Thickness": 0.7, "Flow": "0s:0.2,4s:0.9" }
// For a chain of modules a key may name a module (its place from 1, its
// file's name or its own name) and hold that module's object:
//   { "VeskAlpha": { "Mode": "Chroma Key" }, "VeskGoo": { "Palette": "Blood" } }

#include "programs/render/Keyframes.h"
#include "programs/render/ParamTable.h"

#include <string>
#include <vector>

namespace render {

// Reads `path` into NAME=VALUE settings, in the file's order, for
// parseSetting. False with a message on an unreadable or malformed file.
bool readSettingsFile(const std::string& path, std::vector<std::string>& settings, std::string& error);

// One setting as read from a chain's settings file: `module` is the key of
// the object it came from, empty at the top level.
struct ScopedSetting {
    std::string module;
    std::string text; // NAME=VALUE
};

// Like readSettingsFile, with objects of modules allowed at the top level.
bool readChainSettingsFile(const std::string& path, std::vector<ScopedSetting>& settings, std::string& error);

// Every parameter of `table` with its track if one is given, else its
// default, in the module's order. Returns the JSON text.
std::string settingsJson(const ParamTable& table, const std::vector<Track>& tracks);

// One object per module under the given keys, in chain order.
struct ModuleSettings {
    std::string key;
    const ParamTable* table = nullptr;
    std::vector<Track> tracks;
};
std::string chainSettingsJson(const std::vector<ModuleSettings>& modules);

} // namespace render
