#pragma once
// Parameters of a chain of modules as vesk-render takes them. A setting names
// its module only where it must: "Palette=Blood" goes to the one module that
// has "Palette"; where two modules share a name it is "2:Mode=..." (the
// module's place in the chain, from 1) or "VeskAlpha:Mode=..." (its file's
// name without extension, or the name it shows hosts).

#include "programs/render/ModuleChain.h"
#include "programs/render/Settings.h"

#include <string>
#include <vector>

namespace render {

// The module a qualifier names; false with a message when none or several do.
bool findModule(const ModuleChain& chain, const std::string& qualifier, size_t& index, std::string& error);

// The key a module's settings are saved under: its file's name, or its place
// when another module of the chain has the same file name.
std::string moduleKey(const ModuleChain& chain, size_t index);

// Applies settings in order (a later setting of a parameter wins). `module`
// of each is a qualifier, or empty to route "[MODULE:]NAME=VALUE" by itself.
// Stops at the first bad one with a message that says where it came from.
struct ChainSetting {
    std::string module;
    std::string text;
    std::string origin; // "--param", "settings file look.json"
};
bool applyChainSettings(ModuleChain& chain, const std::vector<ChainSetting>& settings, std::string& error);

// --list-params: each module's table, under a heading once there are several.
std::string formatChainParams(const ModuleChain& chain);
// --save-settings: the single-module file for one module, one object per
// module for a chain; both read back with --settings.
std::string chainSettingsText(const ModuleChain& chain);

} // namespace render
