/*
 * Turns the host kit's parameter records into a ParamTable and prints that table as aligned text.
 * Each record's FF_TYPE maps to a ParamKind, which fixes its range: options span 0 to the label
 * count minus one, booleans 0 to 1, and the rest take the record's min and max. readParamTable
 * does the same conversion after reading the records itself.
 */
#include "programs/render/ModuleParams.h"

#include "programs/render/Keyframes.h"

#include <algorithm>
#include <vector>

namespace render {

using namespace ffgl;

namespace {

// The word shown in the Kind column; any type not listed prints as "other".
const char* kindWord(FFUInt32 type)
{
    switch (type) {
    case FF_TYPE_STANDARD: return "range";
    case FF_TYPE_OPTION: return "option";
    case FF_TYPE_BOOLEAN: return "boolean";
    case FF_TYPE_EVENT: return "event";
    case FF_TYPE_TEXT: return "text";
    case FF_TYPE_FILE: return "file";
    case FF_TYPE_INTEGER: return "integer";
    case FF_TYPE_RED: return "red";
    case FF_TYPE_GREEN: return "green";
    case FF_TYPE_BLUE: return "blue";
    case FF_TYPE_HUE: return "hue";
    case FF_TYPE_SATURATION: return "saturation";
    case FF_TYPE_BRIGHTNESS: return "brightness";
    case FF_TYPE_ALPHA: return "alpha";
    default: return "other";
    }
}

// Text, file, event and buffer parameters are Other and are never set as numbers; every type not
// listed, including integer and colour types, is a Range.
ParamKind kindOf(FFUInt32 type)
{
    switch (type) {
    case FF_TYPE_OPTION: return ParamKind::Option;
    case FF_TYPE_BOOLEAN: return ParamKind::Boolean;
    case FF_TYPE_TEXT:
    case FF_TYPE_FILE:
    case FF_TYPE_EVENT:
    case FF_TYPE_BUFFER: return ParamKind::Other;
    default: return ParamKind::Range;
    }
}

} // namespace

ParamTable readParamTable(const hostkit::Module& module)
{
    std::vector<hostkit::ParameterRecord> records;
    std::string ignored;
    // The read error is dropped; the caller sees an empty table instead.
    if (!hostkit::readParameters(module, records, ignored))
        return ParamTable();
    return paramTableOf(records);
}

ParamTable paramTableOf(const std::vector<hostkit::ParameterRecord>& records)
{
    std::vector<ParamInfo> params;
    for (const hostkit::ParameterRecord& r : records) {
        ParamInfo p;
        p.index = r.index;
        p.name = r.name;
        p.kind = kindOf(r.type);
        p.kindWord = kindWord(r.type);
        if (p.kind == ParamKind::Option) {
            p.labels = r.elementNames;
            p.min = 0.0f;
            // Four labels give 0..3; no labels give 0..0.
            p.max = p.labels.empty() ? 0.0f : static_cast<float>(p.labels.size() - 1);
        } else if (p.kind == ParamKind::Boolean) {
            p.min = 0.0f;
            p.max = 1.0f;
        } else {
            p.min = r.min;
            p.max = r.max;
        }
        if (p.kind != ParamKind::Other)
            p.defaultValue = r.defaulted ? r.defaultValue : p.min;
        params.push_back(std::move(p));
    }
    return ParamTable(std::move(params));
}

std::string formatParamTable(const ParamTable& table)
{
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"Name", "Kind", "Default", "Range or options"});
    for (const ParamInfo& p : table.all()) {
        std::string defaultText, range;
        switch (p.kind) {
        case ParamKind::Option: {
            // The default is truncated to a label index: 2.0 prints the third label, and an index
            // past the labels prints as a number.
            const size_t index = static_cast<size_t>(p.defaultValue);
            defaultText = index < p.labels.size() ? p.labels[index] : formatNumber(p.defaultValue);
            for (size_t e = 0; e < p.labels.size(); ++e)
                range += std::string(e ? ", " : "") + p.labels[e];
            break;
        }
        case ParamKind::Other:
            range = "(not set by vesk-render)";
            break;
        default:
            defaultText = formatNumber(p.defaultValue);
            range = formatNumber(p.min) + " .. " + formatNumber(p.max);
        }
        rows.push_back({p.name, p.kindWord, defaultText, range});
    }
    // Widths cover every row, header included. Each cell except the last is padded to its column
    // width plus two spaces, and trailing spaces left by empty cells are trimmed.
    std::vector<size_t> widths(4, 0);
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c)
            line += row[c] + (c + 1 < row.size() ? std::string(widths[c] - row[c].size() + 2, ' ') : "");
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        text += line + "\n";
    }
    return text;
}

} // namespace render
