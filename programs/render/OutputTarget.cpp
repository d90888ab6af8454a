#include "programs/render/OutputTarget.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace render {

const std::vector<ContainerChoice>& containers()
{
    // MP4 has no alpha in practice: H.264 over a background. WebM carries
    // VP9's alpha and MOV ProRes 4444's; both as straight colour, the way
    // editors and browsers read them.
    static const std::vector<ContainerChoice> all = {
        {".mp4", "mp4", {{"h264", "libx264", false, "yuv420p"}}},
        {".webm", "webm", {{"vp9", "libvpx-vp9", true, "yuva420p"}}},
        {".mov",
         "mov",
         {{"prores", "prores_ks", true, "yuva444p10le"},
          {"png", "png", true, "rgba"},
          {"qtrle", "qtrle", true, "argb"},
          {"h264", "libx264", false, "yuv420p"}}},
        {".gif", "gif", {{"gif", "gif", false, "pal8"}}},
    };
    return all;
}

bool classifyOutput(const std::string& path, const std::string& codec, OutputTarget& target, std::string& error)
{
    target = OutputTarget{};
    target.path = path;
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::error_code ignored;
    const bool folder = extension.empty() || (!path.empty() && path.back() == '/') ||
                        std::filesystem::is_directory(path, ignored);
    std::string known;
    for (const ContainerChoice& c : containers())
        known += std::string(known.empty() ? "" : ", ") + c.extension;
    if (folder) {
        if (!codec.empty()) {
            error = "--codec applies to video files, but " + path + " is a folder of PNG frames";
            return false;
        }
        target.kind = OutputKind::PngFolder;
        return true;
    }
    for (const ContainerChoice& c : containers()) {
        if (extension != c.extension)
            continue;
        target.kind = OutputKind::Video;
        target.container = &c;
        if (codec.empty()) {
            target.codec = &c.codecs.front();
            return true;
        }
        std::string names;
        for (const CodecChoice& choice : c.codecs) {
            names += std::string(names.empty() ? "" : ", ") + choice.name;
            if (codec == choice.name) {
                target.codec = &choice;
                return true;
            }
        }
        error = "unknown codec \"" + codec + "\" for " + c.extension + " (" + names + ")";
        return false;
    }
    error = "unknown container \"" + extension + "\" for " + path + ": give a folder for PNG frames or a file ending in " +
            known;
    return false;
}

} // namespace render
