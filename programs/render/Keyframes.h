#pragma once
// Parameter settings over time. "Thickness=0.7" holds one value for the whole
// clip; "Thickness=0s:0.2,4s:0.9" moves it linearly from key to key and holds
// the first and last value before and after them. Options and booleans jump
// at each key instead ("Palette=0s:Purple,2s:Blood").

#include "programs/render/ParamTable.h"

#include <string>
#include <vector>

namespace render {

struct Key {
    double seconds = 0.0;
    float value = 0.0f;
};

struct Track {
    const ParamInfo* param = nullptr;
    std::vector<Key> keys; // at least one, times strictly increasing

    float valueAt(double seconds) const;
    bool animated() const { return keys.size() > 1; }
    // The text that parses back into this track: "0.7", "Blood" or
    // "0s:0.2,4s:0.9".
    std::string text() const;
};

// One value of `param`: a number in its range, or for options a label or an
// index. False with a message naming the parameter and what it accepts.
bool parseValue(const ParamInfo& param, const std::string& text, float& value, std::string& error);

// A value or a list of TIME:VALUE keys (TIME in seconds, "s" optional).
bool parseTrack(const ParamInfo& param, const std::string& text, Track& track, std::string& error);

// NAME=VALUE or NAME=KEYS against the table.
bool parseSetting(const ParamTable& table, const std::string& setting, Track& track, std::string& error);

// The shortest text of a float that reads back as the same float.
std::string formatNumber(float value);

} // namespace render
