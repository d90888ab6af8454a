#pragma once
// A module's parameter table as a host reads it through plugMain (codes 4, 5,
// 6, 15, 31, 35, 36, 41, 45, 50), and the values the validator sends: the
// defaults, slowly varying in-range values and hostile ones.

#include "programs/kit/Module.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace validate {

struct ParamInfo {
    std::uint32_t index = 0;
    std::string name;
    std::uint32_t type = 0;
    bool isText = false; // types 100 and 14: the value is a text
    float defaultValue = 0.0f;
    std::string defaultText;
    float min = 0.0f;
    float max = 1.0f;
    std::uint32_t elementCount = 0;
    std::vector<std::string> elementNames;
    std::vector<float> elementValues;
    bool visible = true;
};

// One value a host sends: a float or a text.
struct ParamValue {
    std::uint32_t index = 0;
    bool isText = false;
    bool nullText = false; // a text parameter sent a null pointer
    float value = 0.0f;
    std::string text;
};

// Values for every parameter, and their name in failure lines.
struct ParamSet {
    std::string label;
    std::vector<ParamValue> values;
};

class ParamTable {
public:
    std::vector<ParamInfo> params;

    // Reads the table from the module's prototype; false with a reason when
    // the module cannot answer the basic codes.
    bool read(const hostkit::Module& module, std::string& error);

    // Every parameter at its default, in index order.
    std::vector<ParamValue> defaults() const;
    // A value inside the parameter's range (an element value for options).
    ParamValue inRange(const ParamInfo& p, std::mt19937_64& rng) const;
    // Every parameter at such a value, in index order.
    std::vector<ParamValue> inRange(std::mt19937_64& rng) const;
    // A value a careful host never sends: NaN, infinities, -0, denormals,
    // huge numbers, exact and just-beyond bounds, out-of-range option indices,
    // odd texts. Mixed with in-range values so parameters interact.
    ParamValue hostile(const ParamInfo& p, std::mt19937_64& rng) const;
    // Every parameter at one end of what it allows: options at their first
    // (or last) element, ranges at their minimum (or maximum). Corners switch
    // features off or on together and reach paths defaults never take.
    std::vector<ParamValue> corner(bool high) const;
    // Smooth in-range movement for long runs: phase in turns.
    ParamValue drifting(const ParamInfo& p, double phase) const;
    // The sets a scenario draws under: the defaults, then (when there are
    // parameters) both corners and `randomSets` in-range sets.
    std::vector<ParamSet> sets(int randomSets, std::mt19937_64& rng) const;
};

// "Name=1e+09" (texts quoted, at most 24 characters shown).
std::string describe(const ParamTable& table, const ParamValue& value);
std::string describe(const ParamTable& table, const std::vector<ParamValue>& values);

// Sends one value with code 8; the module's reply.
hostkit::Reply send(const hostkit::Module& module, void* instance, const ParamValue& value);

} // namespace validate
