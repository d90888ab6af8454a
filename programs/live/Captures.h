#pragma once
// Names for snapshots and recordings. Each capture gets a name nothing has
// yet (vesk-live_0001.png, vesk-live_0002.png ...), and a finished file takes
// that name through a hard link, which fails instead of replacing when a file
// of that name has appeared meanwhile: a capture never overwrites a file.

#include <string>

namespace live {

// The first FOLDER/STEM_NNNN.EXTENSION (from 0001) that names no file, nor a
// file being written under it (NAME.partial). `extension` includes its dot.
std::string freshName(const std::string& folder, const std::string& stem, const std::string& extension);

// A name in `folder` for writing a capture before it is published: hidden,
// unique to this process and call, ending in `extension`.
std::string scratchName(const std::string& folder, const std::string& extension);

// Gives the finished file `written` the first fresh name of STEM and its
// extension in `folder`, and removes the name `written`. Returns the new
// path, or empty with `error` set (then `written` is left where it is).
std::string publishCapture(const std::string& written, const std::string& folder, const std::string& stem,
                           std::string& error);

} // namespace live
