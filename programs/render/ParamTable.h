#pragma once
// The module's parameters as vesk-render uses them: what it may set, in
// which range and with which option labels. Read from the module through
// plugMain (ModuleParams.h); kept apart so the value and keyframe logic can
// be tested without a module.

#include <cstdint>
#include <string>
#include <vector>

namespace render {

enum class ParamKind {
    Range,   // a float in [min, max]
    Option,  // an option index, also given by its label
    Boolean, // 0 or 1
    Other,   // text, file, event ...: not set by vesk-render
};

struct ParamInfo {
    std::uint32_t index = 0;
    std::string name;
    ParamKind kind = ParamKind::Range;
    std::string kindWord; // as --list-params shows it: "range", "option", ...
    float min = 0.0f;
    float max = 1.0f;
    float defaultValue = 0.0f;
    std::vector<std::string> labels; // option labels by index

    // Options and booleans jump from key to key; ranges slide.
    bool stepped() const { return kind != ParamKind::Range; }
};

class ParamTable {
public:
    ParamTable() = default;
    explicit ParamTable(std::vector<ParamInfo> all) : params(std::move(all)) {}

    const std::vector<ParamInfo>& all() const { return params; }
    // By name, regardless of case, and a blank also matches an underscore, so
    // the name a host shows ("Mask Source") works as well as the module's own
    // ("Mask_Source").
    const ParamInfo* find(const std::string& name) const;
    // The index of an option's label (regardless of case, blanks as
    // underscores), or -1.
    static int labelIndex(const ParamInfo& param, const std::string& label);
    // For a misspelt name or label: the closest one, or empty when none is
    // close enough to be a slip.
    std::string nearestName(const std::string& name) const;
    static std::string nearestLabel(const ParamInfo& param, const std::string& label);

private:
    std::vector<ParamInfo> params;
};

} // namespace render
