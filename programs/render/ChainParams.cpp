/*
 * Works out which module of a chain each setting belongs to, applies it there, and formats the
 * chain's parameter list and saved settings. A module can be named by its place from 1, by its
 * file stem or shown name compared after folding, or by its exact identifier. moduleKey gives the
 * stem, or the place when another module folds to the same stem. applyChainSettings sends each
 * setting through route and then through the chain's own applySettings, and stops at the first
 * failure with the setting's origin in front of the message. A chain of one module keeps the
 * single-module table and settings formats.
 */
#include "programs/render/ChainParams.h"

#include "programs/render/ModuleParams.h"

#include <algorithm>
#include <cctype>

namespace render {

namespace {

// "Vesk Alpha", "vesk_alpha" and "VeskAlpha" name the same module.
std::string folded(const std::string& text)
{
    // Drops spaces and underscores and lowercases the rest, so "Vesk Alpha" and "vesk_alpha" both
    // become "veskalpha"; the unsigned char cast keeps tolower defined for bytes above 127.
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '_')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string describe(const ModuleChain& chain, size_t index)
{
    // The place is shown from 1: index 1 reads "module 2 (…)".
    return "module " + std::to_string(index + 1) + " (" + chain.modules()[index]->name + ")";
}

bool parsePlace(const std::string& text, size_t& place)
{
    // Accepts only 1 to 6 ASCII digits, so stoul cannot throw or overflow; "-1" or "2a" fail here
    // and are matched as names, while "0" parses and is rejected by the caller's range check.
    if (text.empty() || text.size() > 6 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    place = static_cast<size_t>(std::stoul(text));
    return true;
}

// Where a setting goes and its text without the module: `explicitModule`
// wins, else a "MODULE:" before the name, else the one module with the name.
bool route(const ModuleChain& chain, const ChainSetting& setting, size_t& index, std::string& plain,
           std::string& error)
{
    const auto& modules = chain.modules();
    if (!setting.module.empty()) {
        // With an explicit module the whole text goes on unchanged.
        plain = setting.text;
        return findModule(chain, setting.module, index, error);
    }
    // The name is the text before '=', or all of it without one; ':' is looked for only in that
    // part, so "2:Mode=Soft" routes "Mode=Soft" to qualifier "2" but "Mode=a:b" is not split.
    const size_t equals = setting.text.find('=');
    const std::string name = setting.text.substr(0, equals);
    const size_t colon = name.find(':');
    if (colon != std::string::npos) {
        plain = setting.text.substr(colon + 1);
        return findModule(chain, name.substr(0, colon), index, error);
    }
    plain = setting.text;
    // With one module, or no '=' at all, module 0 takes the setting and reports any error itself.
    if (modules.size() == 1 || equals == std::string::npos) {
        index = 0; // the module's own parser says what is wrong
        return true;
    }
    std::vector<size_t> having;
    // Every module whose table knows the name; exactly one means the setting is unambiguous.
    for (size_t m = 0; m < modules.size(); ++m)
        if (modules[m]->table.find(name))
            having.push_back(m);
    if (having.size() == 1) {
        index = having[0];
        return true;
    }
    if (having.empty()) {
        error = "no parameter named \"" + name + "\" in any module of the chain (--list-params shows them)";
        return false;
    }
    error = "\"" + name + "\" is a parameter of";
    for (size_t k = 0; k < having.size(); ++k)
        error += std::string(k == 0 ? " " : (k + 1 == having.size() ? " and " : ", ")) + describe(chain, having[k]);
    const std::string place = std::to_string(having[0] + 1);
    const std::string key = moduleKey(chain, having[0]);
    // The suggestion uses the first match, and adds the key form only when the key is not just the
    // place, i.e. its stem is unique.
    error += ": name the module, e.g. --param " + place + ":" + setting.text +
             (key != place ? " or --param " + key + ":" + setting.text : std::string());
    return false;
}

} // namespace

bool findModule(const ModuleChain& chain, const std::string& qualifier, size_t& index, std::string& error)
{
    const auto& modules = chain.modules();
    size_t place = 0;
    // An all-digit qualifier is always taken as a place and never compared with names.
    if (parsePlace(qualifier, place)) {
        if (place >= 1 && place <= modules.size()) {
            index = place - 1;
            return true;
        }
        error = "there is no module " + qualifier + " in the chain of " + std::to_string(modules.size());
        return false;
    }
    std::vector<size_t> matches;
    for (size_t m = 0; m < modules.size(); ++m) {
        const ChainModule& entry = *modules[m];
        // Stem and shown name match after folding; the identifier must match exactly and only
        // counts when it is non-empty. Each module is pushed at most once however many of the
        // three match.
        if (folded(entry.stem) == folded(qualifier) || folded(entry.name) == folded(qualifier) ||
            (!entry.identifier.empty() && entry.identifier == qualifier))
            matches.push_back(m);
    }
    if (matches.size() == 1) {
        index = matches[0];
        return true;
    }
    if (matches.empty()) {
        error = "no module of the chain is named \"" + qualifier + "\" (";
        for (size_t m = 0; m < modules.size(); ++m)
            error += (m ? ", " : "") + std::to_string(m + 1) + ": " + modules[m]->stem;
        error += ")";
        return false;
    }
    // e.g. a name matching modules 1 and 3 ends in "use its place (1 or 3)".
    error = "\"" + qualifier + "\" names more than one module of the chain; use its place (";
    for (size_t k = 0; k < matches.size(); ++k)
        error += (k ? " or " : "") + std::to_string(matches[k] + 1);
    error += ")";
    return false;
}

std::string moduleKey(const ModuleChain& chain, size_t index)
{
    const auto& modules = chain.modules();
    // Two files both folding to "veskalpha" get keys "1" and "2"; a stem no other module shares is
    // its own key.
    for (size_t m = 0; m < modules.size(); ++m)
        if (m != index && folded(modules[m]->stem) == folded(modules[index]->stem))
            return std::to_string(index + 1);
    return modules[index]->stem;
}

bool applyChainSettings(ModuleChain& chain, const std::vector<ChainSetting>& settings, std::string& error)
{
    for (const ChainSetting& setting : settings) {
        // Messages from --param carry no prefix; others start with the origin, e.g. "settings file
        // look.json: ".
        const std::string from = setting.origin == "--param" ? std::string() : setting.origin + ": ";
        size_t index = 0;
        std::string plain;
        std::string why;
        if (!route(chain, setting, index, plain, why)) {
            error = from + why;
            return false;
        }
        // Each setting is applied on its own, in list order.
        if (!chain.applySettings(*chain.modules()[index], {plain}, why)) {
            // The module's description is added only when the chain has more than one.
            error = from + (chain.modules().size() > 1 ? describe(chain, index) + ": " : std::string()) + why;
            return false;
        }
    }
    return true;
}

std::string formatChainParams(const ModuleChain& chain)
{
    const auto& modules = chain.modules();
    // One module: just its table, with no chain heading.
    if (modules.size() == 1)
        return formatParamTable(modules[0]->table);
    std::string text = "A chain of " + std::to_string(modules.size()) +
                       " modules; a name two modules share is set as --param PLACE:NAME=VALUE or "
                       "--param MODULE:NAME=VALUE.\n";
    for (size_t m = 0; m < modules.size(); ++m) {
        const ChainModule& entry = *modules[m];
        text += "\nModule " + std::to_string(m + 1) + ": " + entry.name + " (" + moduleKey(chain, m) + ", " +
                entry.path + ")\n";
        text += entry.table.all().empty() ? "(no parameters)\n" : formatParamTable(entry.table);
    }
    return text;
}

std::string chainSettingsText(const ModuleChain& chain)
{
    const auto& modules = chain.modules();
    // One module keeps the single-module form; a chain gets one entry per module under its
    // moduleKey with its table and tracks.
    if (modules.size() == 1)
        return settingsJson(modules[0]->table, chain.tracks(*modules[0]));
    std::vector<ModuleSettings> all;
    for (size_t m = 0; m < modules.size(); ++m)
        all.push_back({moduleKey(chain, m), &modules[m]->table, chain.tracks(*modules[m])});
    return chainSettingsJson(all);
}

} // namespace render
