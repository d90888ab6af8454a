/*
 * Locates a program's companion files by reading the /proc/self/exe link and looking in that
 * folder, else falls back to a path taken from the working folder. moduleBesideProgram nests two
 * such lookups.
 */
#include "programs/kit/ProgramFiles.h"

#include "VeskVersion.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace hostkit {

std::string besideProgram(const std::string& relative, const std::string& fallback)
{
    std::error_code code;
    const fs::path self = fs::read_symlink("/proc/self/exe", code);
    if (!code) {
        const fs::path candidate = self.parent_path() / relative;
        if (fs::exists(candidate, code))
            return candidate.lexically_normal().string();
    }
    return fallback;
}

std::string moduleBesideProgram(const std::string& folder, const std::string& file, Installed installed)
{
    const std::string installedFolder =
        installed == Installed::AsPlugin ? VESK_INSTALL_PLUGIN_DIR : VESK_INSTALL_PLUGIN_DIR "/..";
    // The inner call runs first and becomes the outer call's fallback. The build's sibling folder
    // wins, then the installed folder, then build/FOLDER/FILE relative to the working folder.
    return besideProgram("../" + folder + "/" + file,
                         besideProgram("../" + installedFolder + "/" + file, "build/" + folder + "/" + file));
}

} // namespace hostkit
