#pragma once
// A module's parameter table as a host reads it from the prototype through
// plugMain (codes 4, 5, 6, 15, 31, 35, 36, 41, 45, 50), once for every
// program: vesk-render and vesk-live take names, ranges and option labels
// from it, vesk-validate its values to send, vesk-host what it prints. Each
// record keeps whether a code failed, so each program applies its own rule.

#include "programs/kit/Module.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hostkit {

struct ParameterRecord {
    std::uint32_t index = 0;
    bool named = false; // code 5 answered a text
    std::string name;
    bool typed = false; // code 15 answered
    std::uint32_t type = 0;
    bool isText = false; // text and file parameters: the default is a text
    bool defaulted = false; // code 6 answered
    float defaultValue = 0.0f; // the reply as a float, also when it failed
    std::string defaultText;
    bool ranged = false; // code 41 answered; otherwise 0 .. 1
    float min = 0.0f;
    float max = 1.0f;
    std::uint32_t elementCount = 0; // code 31, 0 when it failed
    std::vector<std::string> elementNames; // options only (at most 1024)
    std::vector<float> elementValues;
    bool visible = true; // code 45
    std::string group;   // code 50
};

// Texts come back as pointers into the module's memory: read at most this
// much, so a missing terminator cannot run away.
constexpr size_t kTextLimit = 4096;
std::string boundedText(const char* text);

// Every parameter in index order; false with a reason when the count (code
// 4) fails or is implausible.
bool readParameters(const Module& module, std::vector<ParameterRecord>& params, std::string& error);

} // namespace hostkit
