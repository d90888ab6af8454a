#pragma once
// vesk-render never writes over what it reads. Before anything is written,
// every path the run will write (each output, its partial file, the frames
// and contact sheet a folder output will hold, the settings file) is compared
// with every path it reads (the input, each frame of a sequence, the modules,
// the settings files), after resolving links and relative paths, and with
// every other path it writes: a clash is refused with both paths named.

#include <string>
#include <vector>

namespace render {

struct PlannedRead {
    std::string path;
    std::string what; // "the input", "the module", "the settings file" ...
};

struct PlannedWrite {
    std::string path;
    std::string option; // as the user gave it: "--out", "--save-settings"
    // A folder that will hold frame_0000.png ... and contact_sheet.png in
    // place of any earlier ones; otherwise a file and its partial.
    bool frameFolder = false;
};

// False with a message naming both paths and suggesting another name.
bool checkPaths(const std::vector<PlannedWrite>& writes, const std::vector<PlannedRead>& reads, std::string& error);

// Outputs that exist already (a file, or a folder holding frames or a contact
// sheet): false with a message that names the first and says how to replace it.
bool checkNotExisting(const std::vector<PlannedWrite>& writes, std::string& error);

} // namespace render
