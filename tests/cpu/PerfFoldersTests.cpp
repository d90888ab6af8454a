// Where the performance log looks for its switch and writes its lines.
#include "framework/PerfFolders.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Each candidate folder is the Documents folder plus VeskFX, then OneDrive, the user profile and
// the public folder, each plus Documents and VeskFX, in that order.
TEST(PerfCandidateFolders, BuiltFromDocumentsAndEnvironmentInOrder)
{
    struct Case {
        const char* what;
        std::string documents;
        // std::nullopt stands for an unset variable and "" for one set but empty; the cases show
        // that neither adds a folder.
        std::optional<std::string> oneDrive, userProfile, publicFolder;
        char separator;
        std::vector<std::string> folders;
    };
    const Case cases[] = {
        {"all four, kept even when two coincide",
         "C:\\Users\\a\\Documents",
         "C:\\Users\\a\\OneDrive",
         "C:\\Users\\a",
         "C:\\Users\\Public",
         '\\',
         {"C:\\Users\\a\\Documents\\VeskFX\\", "C:\\Users\\a\\OneDrive\\Documents\\VeskFX\\",
          "C:\\Users\\a\\Documents\\VeskFX\\", "C:\\Users\\Public\\Documents\\VeskFX\\"}},
        {"no documents folder", "", std::nullopt, "/home/a", std::nullopt, '/', {"/home/a/Documents/VeskFX/"}},
        {"empty values are skipped", "", "", "", "/srv/public", '/', {"/srv/public/Documents/VeskFX/"}},
        {"nothing at all", "", std::nullopt, std::nullopt, std::nullopt, '/', {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The separator is passed in rather than taken from the platform, so Windows and POSIX
        // paths are checked on any host.
        EXPECT_EQ(fx::buildCandidateFolders(c.documents, c.oneDrive, c.userProfile, c.publicFolder, c.separator),
                  c.folders);
    }
}

} // namespace
