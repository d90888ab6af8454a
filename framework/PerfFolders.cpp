/*
 * Builds and caches the folders where the performance log looks for its marker.
 * buildCandidateFolders depends only on its arguments. perfCandidateFolders fills a process-wide
 * static list from it, reading the platform's documents folder unless a test override is set. The
 * reset functions empty the list or set that override.
 */
#include "framework/PerfFolders.h"

#include "framework/PerfTestHooks.h"
#include "platform/Platform.h"

namespace fx {

namespace {

std::vector<std::string>& candidateFolderList()
{
    static std::vector<std::string> folders;
    return folders;
}

std::optional<std::string>& documentsFolderOverride()
{
    static std::optional<std::string> folder;
    return folder;
}

} // namespace

std::vector<std::string> buildCandidateFolders(const std::string& documentsFolder,
                                               const std::optional<std::string>& oneDrive,
                                               const std::optional<std::string>& userProfile,
                                               const std::optional<std::string>& publicFolder, char separator)
{
    const std::string sep(1, separator);
    std::vector<std::string> folders;
    if (!documentsFolder.empty())
        folders.push_back(documentsFolder + sep + "VeskFX" + sep);
    // An empty value would put the folder at the root of the drive.
    for (const std::optional<std::string>* base : {&oneDrive, &userProfile, &publicFolder}) {
        // Example: the base "X:\\Home" with separator '\\' gives "X:\\Home\\Documents\\VeskFX\\".
        if (*base && !(*base)->empty())
            folders.push_back(**base + sep + "Documents" + sep + "VeskFX" + sep);
    }
    return folders;
}

const std::vector<std::string>& perfCandidateFolders()
{
    std::vector<std::string>& folders = candidateFolderList();
    // An empty result is built again on each call, so when every input is absent or empty the
    // environment is read again the next time.
    if (folders.empty()) {
        const std::string documents =
            documentsFolderOverride() ? *documentsFolderOverride() : platform::documentsFolder();
        folders = buildCandidateFolders(documents, platform::environmentValue("OneDrive"),
                                        platform::environmentValue("USERPROFILE"),
                                        platform::environmentValue("PUBLIC"), platform::pathSeparator());
    }
    return folders;
}

void forgetPerfCandidateFolders() { candidateFolderList().clear(); }

// The override is read only when the list is next built, so it takes effect after
// forgetPerfCandidateFolders.
void setDocumentsFolderForTesting(std::optional<std::string> folder) { documentsFolderOverride() = std::move(folder); }

} // namespace fx
