#pragma once
// Settings files: a JSON object whose keys are parameter names and whose
// values take the same forms as --param, e.g.
//   { "Palette": "Blood", "Thickness": 0.7, "Flow": "0s:0.2,4s:0.9" }

#include "programs/render/Keyframes.h"
#include "programs/render/ParamTable.h"

#include <string>
#include <vector>

namespace render {

// Reads `path` into NAME=VALUE settings, in the file's order, for
// parseSetting. False with a message on an unreadable or malformed file.
bool readSettingsFile(const std::string& path, std::vector<std::string>& settings, std::string& error);

// Every parameter of `table` with its track if one is given, else its
// default, in the module's order. Returns the JSON text.
std::string settingsJson(const ParamTable& table, const std::vector<Track>& tracks);

} // namespace render
