/*
 * Refuses a run whose writes would land on a file it reads or on each other's files, before
 * anything is written. checkPaths indexes every read by resolved path, by device and inode when it
 * exists, and by resolved parent folder. It then checks each frame folder by the frame, contact
 * sheet and partial names it will hold, and each file together with its .partial sibling. A last
 * pass catches files written into a frame folder under its names. checkNotExisting separately
 * looks for earlier outputs.
 */
#include "programs/render/PathGuard.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <utility>

namespace render {

namespace fs = std::filesystem;

namespace {

// "shots/" and "shots" are one folder.
fs::path withoutTrailingSlash(fs::path path)
{
    // std::filesystem gives "shots/" an empty filename, so the parent is taken until a filename
    // appears. A bare root has no relative path and stays as it is.
    while (!path.empty() && !path.has_filename() && path.has_relative_path())
        path = path.parent_path();
    return path;
}

// The path with links and "." / ".." resolved as far as it exists.
std::string resolved(const std::string& path)
{
    std::error_code code;
    fs::path full = fs::absolute(path, code);
    if (code)
        return path;
    const fs::path canonical = fs::weakly_canonical(full, code);
    // weakly_canonical resolves links for the part that exists. If it fails, the lexically
    // normalised absolute path is used.
    return withoutTrailingSlash(code ? full.lexically_normal() : canonical).string();
}

// The file itself for an existing path, so a hard link is found as well.
bool fileIdentity(const std::string& path, std::pair<dev_t, ino_t>& identity)
{
    struct stat info;
    // stat follows symlinks and fails for a path not yet there, so such a path can only match by
    // name.
    if (stat(path.c_str(), &info) != 0)
        return false;
    identity = {info.st_dev, info.st_ino};
    return true;
}

// Whether a folder output writes or replaces a file of this name: every
// frame_NNNN.png (those of an earlier run are removed, whatever their
// number), the contact sheet, their partial files and its hidden folder.
bool frameFolderWrites(const std::string& name)
{
    std::string base = name;
    const std::string partial = ".partial";
    // The hidden partial folder counts as it is. Any other name loses one trailing .partial, so
    // frame_0012.png.partial is checked as frame_0012.png.
    if (base == ".vesk-render.partial")
        return true;
    if (base.size() > partial.size() && base.compare(base.size() - partial.size(), partial.size(), partial) == 0)
        base.erase(base.size() - partial.size());
    if (base == "contact_sheet.png")
        return true;
    const std::string prefix = "frame_", suffix = ".png";
    // Needs at least four characters between frame_ and .png, all digits: frame_0012.png and
    // frame_12345.png match, frame_12.png does not.
    if (base.size() < prefix.size() + 4 + suffix.size() || base.compare(0, prefix.size(), prefix) != 0 ||
        base.compare(base.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string digits = base.substr(prefix.size(), base.size() - prefix.size() - suffix.size());
    return digits.find_first_not_of("0123456789") == std::string::npos;
}

// An unused name beside `path`: clip.mp4 -> clip_vesk.mp4, shots -> shots_vesk.
std::string freeName(const std::string& path, const std::string& extension)
{
    const fs::path p = withoutTrailingSlash(path);
    const fs::path ext = extension.empty() ? p.extension() : fs::path(extension);
    // Tries clip_vesk, then clip_vesk2 up to clip_vesk999, replacing the old extension when one is
    // given. The last resort appends _vesk to the path as given.
    for (int n = 1; n < 1000; ++n) {
        const std::string stem = p.stem().string() + "_vesk" + (n > 1 ? std::to_string(n) : std::string());
        const fs::path candidate = p.parent_path() / (stem + ext.string());
        std::error_code code;
        if (!fs::exists(candidate, code))
            return candidate.string();
    }
    return path + "_vesk";
}

std::string suggestion(const PlannedWrite& write)
{
    // A settings write is suggested a .json name; other writes keep their own extension.
    const std::string other = write.option == "--save-settings" ? freeName(write.path, ".json") : freeName(write.path, "");
    return "nothing was written; choose another name, e.g. " + write.option + " " + other;
}

// Two ways to find a read: by resolved path, and by device and inode for hard links and names that
// resolve differently.
struct ReadIndex {
    std::map<std::string, const PlannedRead*> byPath;
    std::map<std::pair<dev_t, ino_t>, const PlannedRead*> byFile;

    const PlannedRead* find(const std::string& key, const std::string& path) const
    {
        const auto it = byPath.find(key);
        if (it != byPath.end())
            return it->second;
        std::pair<dev_t, ino_t> identity;
        // Only reached when the resolved path is not a read; the identity lookup needs the path to
        // exist.
        if (fileIdentity(path, identity)) {
            const auto same = byFile.find(identity);
            if (same != byFile.end())
                return same->second;
        }
        return nullptr;
    }
};

// The read as the user named it, with where it really is when that differs;
// `writeKey` is the resolved path written, to tell a hard link apart.
std::string describeRead(const PlannedRead& read, const std::string& writeKey)
{
    const std::string key = resolved(read.path);
    // When the resolved paths differ, the match came through device and inode, so the two names
    // share one file.
    return read.what + " " + read.path + (key != read.path ? " (" + key + ")" : "") +
           (key != writeKey ? ", the same file under another name" : "");
}

} // namespace

bool checkPaths(const std::vector<PlannedWrite>& writes, const std::vector<PlannedRead>& reads, std::string& error)
{
    ReadIndex index;
    std::map<std::string, std::vector<const PlannedRead*>> byFolder; // resolved parent -> reads in it
    std::vector<std::string> readKeys;
    for (const PlannedRead& read : reads) {
        const std::string key = resolved(read.path);
        readKeys.push_back(key);
        index.byPath.emplace(key, &read);
        std::pair<dev_t, ino_t> identity;
        if (fileIdentity(read.path, identity))
            index.byFile.emplace(identity, &read);
        // Grouped by resolved parent so a frame folder can see every read inside it.
        byFolder[fs::path(key).parent_path().string()].push_back(&read);
    }

    // Every file a write makes, with the write it belongs to; a frame folder
    // is checked by the names it will hold instead of listing each frame.
    std::map<std::string, const PlannedWrite*> written;
    std::map<std::string, const PlannedWrite*> folders;
    for (const PlannedWrite& write : writes) {
        const std::string key = resolved(write.path);
        if (write.frameFolder) {
            const auto [it, fresh] = folders.emplace(key, &write);
            // Two frame folders resolving to one place would write the same frames.
            if (!fresh) {
                error = write.option + " " + write.path + " names the folder of " + it->second->option + " " +
                        it->second->path + " again; " + suggestion(write);
                return false;
            }
            if (const PlannedRead* read = index.find(key, write.path)) {
                error = write.option + " " + write.path + " is " + describeRead(*read, key) + "; " + suggestion(write);
                return false;
            }
            const auto inFolder = byFolder.find(key);
            // A read inside the folder is refused when its name as given, or its resolved name, is
            // one the folder writes.
            if (inFolder != byFolder.end())
                for (const PlannedRead* read : inFolder->second)
                    if (frameFolderWrites(fs::path(read->path).filename().string()) ||
                        frameFolderWrites(fs::path(resolved(read->path)).filename().string())) {
                        error = write.option + " " + write.path + " would write over " + describeRead(*read, resolved(read->path)) +
                                "; " + suggestion(write);
                        return false;
                    }
            // Hard links of what is read under the names the folder gets.
            std::error_code code;
            // A folder that does not exist yet sets code, and the loop does not run.
            for (fs::directory_iterator entry(key, code), end; !code && entry != end; entry.increment(code)) {
                const std::string name = entry->path().filename().string();
                if (!frameFolderWrites(name))
                    continue;
                // The entry path, built on the resolved folder, is looked up both as a key and
                // through stat, so a shared inode is caught too.
                if (const PlannedRead* read = index.find(entry->path().string(), entry->path().string())) {
                    error = write.option + " " + write.path + " would write " + entry->path().string() + " over " +
                            describeRead(*read, entry->path().string()) + "; " + suggestion(write);
                    return false;
                }
            }
            continue;
        }
        // Each file write also claims its .partial file, checked against other writes and against
        // reads like the file itself.
        for (const std::string& path : {write.path, write.path + ".partial"}) {
            const std::string fileKey = resolved(path);
            const std::string role = path == write.path ? std::string() : " (its partial file " + path + ")";
            const auto [it, fresh] = written.emplace(fileKey, &write);
            if (!fresh) {
                // The same write twice means the file and its own partial resolve to one place.
                // Otherwise the message says whether the other write's own file or its partial
                // matches.
                if (it->second == &write)
                    error = write.option + " " + write.path + " clashes with its own partial file";
                else if (role.empty() && resolved(it->second->path) == fileKey)
                    error = write.option + " " + write.path + " is named twice (also as " + it->second->option + " " +
                            it->second->path + ")";
                else
                    error = write.option + " " + write.path + role + " is also written by " + it->second->option +
                            " " + it->second->path;
                error += "; " + suggestion(write);
                return false;
            }
            if (const PlannedRead* read = index.find(fileKey, path)) {
                error = write.option + " " + write.path + role + " would overwrite " + describeRead(*read, fileKey) +
                        "; " + suggestion(write);
                return false;
            }
        }
    }
    // A file written into a frame folder under one of its frame names.
    for (const auto& [key, write] : written) {
        // Runs after all writes are known, so the order of options does not matter; written holds
        // partial files too.
        const auto folder = folders.find(fs::path(key).parent_path().string());
        if (folder != folders.end() && frameFolderWrites(fs::path(key).filename().string())) {
            error = write->option + " " + write->path + " is a file that " + folder->second->option + " " +
                    folder->second->path + " writes; " + suggestion(*write);
            return false;
        }
    }
    return true;
}

bool checkNotExisting(const std::vector<PlannedWrite>& writes, std::string& error)
{
    for (const PlannedWrite& write : writes) {
        std::error_code code;
        bool exists = false;
        if (write.frameFolder) {
            // A missing folder sets code, so it counts as not existing. The scan stops at the
            // first frame name found.
            for (fs::directory_iterator it(write.path, code), end; !code && it != end && !exists; it.increment(code)) {
                const std::string name = it->path().filename().string();
                // The hidden partial folder alone does not count as an earlier run.
                exists = name != ".vesk-render.partial" && frameFolderWrites(name);
            }
        } else {
            // A folder there is reported by the writer, which cannot replace it.
            exists = fs::exists(write.path, code) && !fs::is_directory(write.path, code);
        }
        if (exists) {
            error = write.option + " " + write.path + (write.frameFolder ? " holds the frames of an earlier run" : " exists") +
                    "; nothing was written. Give -y (--overwrite) to replace it, or another name, e.g. " +
                    write.option + " " + (write.option == "--save-settings" ? freeName(write.path, ".json") : freeName(write.path, ""));
            return false;
        }
    }
    return true;
}

} // namespace render
