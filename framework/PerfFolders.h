#pragma once
// Where the performance log looks for its "perf_on" marker and writes
// "perf.log": a "VeskFX" folder under the user's documents, in the places
// Windows puts them.

#include <optional>
#include <string>
#include <vector>

namespace fx {

// The folders searched for "perf_on", in order, each ending in `separator`:
// documents + "VeskFX", then "Documents" + "VeskFX" under each of the
// OneDrive, USERPROFILE and PUBLIC values. Absent or empty inputs give no
// entry; nothing is checked for existence.
std::vector<std::string> buildCandidateFolders(const std::string& documentsFolder,
                                               const std::optional<std::string>& oneDrive,
                                               const std::optional<std::string>& userProfile,
                                               const std::optional<std::string>& publicFolder, char separator);

// The process-wide candidate list, built from the platform's documents folder
// and the environment when first asked for while empty, and never rebuilt once
// it holds an entry.
const std::vector<std::string>& perfCandidateFolders();

// Empties the process-wide list (the switch's test reset).
void forgetPerfCandidateFolders();

} // namespace fx
