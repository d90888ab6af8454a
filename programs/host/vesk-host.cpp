// vesk-host: looks at an FFGL module the way a host does, through plugMain.
//
//   vesk-host info MODULE
//
// prints the module's identity, its capability answers and its parameter
// table; display names come from a real instance in a headless GL context.

#include "programs/kit/HeadlessGL.h"
#include "programs/kit/Module.h"
#include "programs/kit/ParameterRecords.h"

#include <CLI/CLI.hpp>
#include "VeskVersion.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace ffgl;

namespace {

// Unknown type codes give null rather than a word, so the caller can print the raw number instead.
const char* typeWord(FFUInt32 type)
{
    switch (type) {
    case FF_TYPE_BOOLEAN: return "boolean";
    case FF_TYPE_EVENT: return "event";
    case FF_TYPE_RED: return "red";
    case FF_TYPE_GREEN: return "green";
    case FF_TYPE_BLUE: return "blue";
    case FF_TYPE_STANDARD: return "standard";
    case FF_TYPE_OPTION: return "option";
    case FF_TYPE_BUFFER: return "buffer";
    case FF_TYPE_INTEGER: return "integer";
    case FF_TYPE_FILE: return "file";
    case FF_TYPE_TEXT: return "text";
    case FF_TYPE_HUE: return "hue";
    case FF_TYPE_SATURATION: return "saturation";
    case FF_TYPE_BRIGHTNESS: return "brightness";
    case FF_TYPE_ALPHA: return "alpha";
    default: return nullptr;
    }
}

// "%g" drops trailing zeros and switches to exponent form for extreme values, so 0.5f prints "0.5"
// and 1e-7f prints "1e-07"; the float is widened because printf takes doubles.
std::string number(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// A null pointer and an empty string both give the fallback, so a module that leaves Description
// null reads the same as one that points at "".
std::string orEmpty(const char* text, const char* fallback = "(empty)")
{
    return text && *text ? std::string(text) : std::string(fallback);
}

// Left-aligned columns, two blanks apart, each as wide as its widest cell.
void printTable(const std::vector<std::vector<std::string>>& rows, const char* indent)
{
    // Rows may differ in length: the width list grows to the longest row seen, and a shorter row
    // just stops early.
    std::vector<size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    }
    for (const auto& row : rows) {
        std::string line = indent;
        for (size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            // Every cell but the last is padded: "ab" in a column 5 wide gets 5 - 2 + 2 = 5
            // blanks, leaving two after the widest cell.
            if (c + 1 < row.size())
                line += std::string(widths[c] - row[c].size() + 2, ' ');
        }
        // Empty trailing cells, such as the Options column of a non-option parameter, would leave
        // padding at the end of the line.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        std::printf("%s\n", line.c_str());
    }
}

void printIdentity(const hostkit::Module& module)
{
    // Either record may be null when its code failed; each missing one becomes a single row naming
    // the failed code instead of its fields.
    const PluginInfoRecord* info = module.info();
    const PluginExtendedInfoRecord* extended = module.extendedInfo();
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"Module", module.path()});
    if (info) {
        // The identifier and name are fixed 4- and 16-byte fields that need not be terminated, so
        // strnlen keeps the read inside the field.
        rows.push_back({"Identifier", std::string(info->PluginUniqueID, strnlen(info->PluginUniqueID, 4))});
        rows.push_back({"Name", std::string(info->PluginName, strnlen(info->PluginName, 16))});
        rows.push_back({"API version", std::to_string(info->APIMajorVersion) + "." + std::to_string(info->APIMinorVersion)});
        // Only FF_EFFECT gets a word; any other type value shows as its number.
        rows.push_back({"Type", info->PluginType == FF_EFFECT ? "effect (0)"
                                                              : "type " + std::to_string(info->PluginType)});
    } else {
        rows.push_back({"Identity", "(code 0 failed)"});
    }
    if (extended) {
        rows.push_back({"Version",
                        std::to_string(extended->PluginMajorVersion) + "." + std::to_string(extended->PluginMinorVersion)});
        rows.push_back({"Description", orEmpty(extended->Description)});
        rows.push_back({"About", orEmpty(extended->About)});
    } else {
        rows.push_back({"Extended info", "(code 13 failed)"});
    }
    printTable(rows, "");
}

void printCapabilities(const hostkit::Module& module)
{
    struct Capability {
        FFUInt32 number;
        const char* name;
    };
    const Capability capabilities[] = {
        {FF_CAP_SET_TIME, "host time"},
        {FF_CAP_MINIMUM_INPUT_FRAMES, "minimum inputs"},
        {FF_CAP_MAXIMUM_INPUT_FRAMES, "maximum inputs"},
        {FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION, "top-left textures"},
    };
    std::printf("\nCapabilities (code 10)\n");
    std::vector<std::vector<std::string>> rows;
    for (const Capability& c : capabilities) {
        const hostkit::Reply reply = module.capability(c.number);
        // Each capability is a separate code 10 call; a failed reply prints "failed", otherwise
        // the reply as an unsigned number.
        rows.push_back({std::to_string(c.number), c.name, reply.failed() ? "failed" : std::to_string(reply.asUInt())});
    }
    printTable(rows, "  ");
}

// Display names live in an instance's registry, so ask a real one (code 51)
// in a headless context; empty when that is impossible.
std::vector<std::string> displayNames(const hostkit::Module& module, FFUInt32 count)
{
    // The context lives only for this function; the instance is de-instantiated before returning,
    // while the context is still current.
    hostkit::HeadlessGL gl;
    std::string error;
    if (!gl.start(error)) {
        std::fprintf(stderr, "vesk-host: no display names: %s\n", error.c_str());
        return {};
    }
    const hostkit::Reply instance = module.instantiate(ViewportRecord{0, 0, 640, 360});
    // Any failure leaves the list empty, and the parameter table then shows "?" in every display
    // name cell.
    if (instance.failed()) {
        std::fprintf(stderr, "vesk-host: no display names: instantiate failed\n");
        return {};
    }
    std::vector<std::string> names;
    // One name per index, so labels[i] belongs to parameter i.
    for (FFUInt32 i = 0; i < count; ++i)
        names.push_back(module.displayNameText(instance.asPointer(), i));
    module.deinstantiate(instance.asPointer());
    return names;
}

std::string defaultText(const hostkit::ParameterRecord& p)
{
    // Text defaults are quoted so an empty one shows as "" rather than a blank cell.
    if (!p.defaulted)
        return "failed";
    if (p.isText)
        return "\"" + p.defaultText + "\"";
    return number(p.defaultValue);
}

std::string optionLabels(const hostkit::ParameterRecord& p)
{
    std::string labels;
    for (size_t e = 0; e < p.elementNames.size(); ++e)
        labels += (e ? ", " : "") + std::to_string(e) + " " + p.elementNames[e];
    return labels;
}

void printParameters(const std::vector<hostkit::ParameterRecord>& params, const std::vector<std::string>& labels)
{
    std::printf("\nParameters (%zu)\n", params.size());
    if (params.empty())
        return;
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"#", "Name", "Display name", "Type", "Default", "Range", "Group", "Options"});
    for (const hostkit::ParameterRecord& p : params) {
        // A failed type query prints "failed", while a known query with an unknown code prints
        // "type N".
        const char* word = p.typed ? typeWord(p.type) : "failed";
        rows.push_back({
            std::to_string(p.index),
            p.named ? p.name : "?",
            p.index < labels.size() ? labels[p.index] : "?",
            word ? word : "type " + std::to_string(p.type),
            defaultText(p),
            p.ranged ? number(p.min) + " .. " + number(p.max) : "failed",
            p.group,
            p.type == FF_TYPE_OPTION ? optionLabels(p) : std::string(),
        });
    }
    printTable(rows, "  ");
}

int info(const std::string& path)
{
    hostkit::Module module;
    std::string error;
    if (!module.load(path, error)) {
        std::fprintf(stderr, "vesk-host: %s\n", error.c_str());
        return 1;
    }
    // A failed or zero count skips the instance, so no headless context is made for a module
    // without parameters.
    const hostkit::Reply count = module.parameterCount();
    // The instance goes first: whatever the module logs while starting then
    // comes before the report instead of inside the table.
    const std::vector<std::string> labels =
        count.failed() || count.asUInt() == 0 ? std::vector<std::string>() : displayNames(module, count.asUInt());
    printIdentity(module);
    printCapabilities(module);
    std::vector<hostkit::ParameterRecord> params;
    // When reading the records fails, one line with the error replaces the whole table.
    if (!hostkit::readParameters(module, params, error))
        std::printf("\nParameters: %s\n", error.c_str());
    else
        printParameters(params, labels);
    // Hosts de-initialise before unloading, which releases the prototype.
    module.deinitialise();
    module.unload();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Looks at an FFGL module the way a host does, through plugMain."};
    app.set_version_flag("--version", "vesk-host " VESK_VERSION_TEXT);
    // Exactly one subcommand is required, so running the program with no subcommand is a parse
    // error.
    app.require_subcommand(1);
    std::string modulePath;
    CLI::App* infoCommand = app.add_subcommand("info", "Identity, capabilities and parameter table of a module");
    // The ExistingFile check rejects a missing path before any load is tried.
    infoCommand->add_option("MODULE", modulePath, "The module file (VeskGoo.so)")->required()->check(CLI::ExistingFile);
    // On a parse error, or on --help or --version, this macro returns from main with CLI11's exit
    // code.
    CLI11_PARSE(app, argc, argv);
    if (*infoCommand)
        return info(modulePath);
    return 1;
}
