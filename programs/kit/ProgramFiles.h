#pragma once
// Where our programs find the modules they ship with: beside the program in
// a build or an installed tree, else as given from the working folder.

#include <string>

namespace hostkit {

// `relative` to the running program's folder when that file exists, else
// `fallback`.
std::string besideProgram(const std::string& relative, const std::string& fallback);

// Where an installed tree keeps a module: in the plug-in folder hosts scan,
// or beside it for one hosts must not list (vesk-render's pass-through
// baseline).
enum class Installed { AsPlugin, BesidePlugins };

// A module of this build (build/bin/../FOLDER/FILE), else of an installed tree
// (under the lib folder beside bin), else the build's from the working folder.
std::string moduleBesideProgram(const std::string& folder, const std::string& file,
                                Installed installed = Installed::AsPlugin);

} // namespace hostkit
