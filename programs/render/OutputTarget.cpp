/*
 * Maps each --out value to a PNG folder, or to a video container and codec from the fixed
 * containers() list. parseOutput first splits off an optional ":CODEC" suffix, then classifyOutput
 * picks the kind by extension. It tries the global codec only when the value named none of its
 * own. Targets point into the static list, so their container and codec pointers stay valid for
 * the program's life.
 */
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
    // editors and browsers read them. Sound as each container's players and
    // editors expect it: AAC in MP4, Opus in WebM, and in MOV, the editing
    // format, uncompressed 16-bit PCM (exact to the sample, like its
    // lossless pictures). A GIF has no sound.
    static const std::vector<ContainerChoice> all = {
        {".mp4", "mp4", {{"h264", "libx264", false, "yuv420p"}}, "aac", "AAC"},
        {".webm", "webm", {{"vp9", "libvpx-vp9", true, "yuva420p"}}, "libopus", "Opus"},
        {".mov",
         "mov",
         {{"prores", "prores_ks", true, "yuva444p10le"},
          {"png", "png", true, "rgba"},
          {"qtrle", "qtrle", true, "argb"},
          {"h264", "libx264", false, "yuv420p"}},
         "pcm_s16le",
         "16-bit PCM"},
        {".gif", "gif", {{"gif", "gif", false, "pal8"}}, nullptr, nullptr},
    };
    return all;
}

bool classifyOutput(const std::string& path, const std::string& codec, OutputTarget& target, std::string& error)
{
    // Reset first, so a refused path never keeps an earlier target's container or codec.
    target = OutputTarget{};
    target.path = path;
    std::string extension = std::filesystem::path(path).extension().string();
    // The extension is lowercased so "A.MP4" matches ".mp4".
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::error_code ignored;
    // A missing extension, a trailing slash or an existing directory means a folder, so "out.mp4/"
    // gives PNG frames. A failed directory check counts as not a directory.
    const bool folder = extension.empty() || (!path.empty() && path.back() == '/') ||
                        std::filesystem::is_directory(path, ignored);
    std::string known;
    for (const ContainerChoice& c : containers())
        known += std::string(known.empty() ? "" : ", ") + c.extension;
    if (folder) {
        // A codec given for a folder is refused rather than ignored.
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
            // Without a codec the container's first choice is taken: libx264 for ".mp4".
            target.codec = &c.codecs.front();
            return true;
        }
        std::string names;
        // Codec names match case-sensitively; on a mismatch the loop has collected every name for
        // the error message.
        for (const CodecChoice& choice : c.codecs) {
            names += std::string(names.empty() ? "" : ", ") + choice.name;
            if (codec == choice.name) {
                target.codec = &choice;
                return true;
            }
        }
        error = "unknown codec \"" + codec + "\" for the output " + path + ": " + c.extension + " takes " + names;
        return false;
    }
    // Reached for any other extension, such as ".avi"; the message lists ".mp4, .webm, .mov,
    // .gif".
    error = "unknown container \"" + extension + "\" for " + path + ": give a folder for PNG frames or a file ending in " +
            known;
    return false;
}

bool carriesSound(const OutputTarget& target)
{
    // True for MP4, WebM and MOV; GIF has no sound encoder and a folder is not a video.
    return target.kind == OutputKind::Video && target.container && target.container->soundEncoder;
}

std::string soundLeftOutNote(const std::vector<OutputTarget>& targets)
{
    std::string names;
    bool gif = false, folder = false;
    for (const OutputTarget& t : targets) {
        if (carriesSound(t))
            continue;
        names += (names.empty() ? "" : ", ") + t.path;
        (t.kind == OutputKind::PngFolder ? folder : gif) = true;
    }
    if (names.empty())
        return std::string();
    const std::string kinds = gif && folder ? "GIF and PNG frames carry" : gif ? "a GIF carries" : "PNG frames carry";
    return "the input's sound is left out of " + names + ": " + kinds + " no sound (MP4, WebM and MOV keep it)";
}

void splitOutputCodec(const std::string& text, std::string& path, std::string& codec)
{
    path = text;
    codec.clear();
    // The last colon is used; a colon at the very end keeps the whole text as the path.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size())
        return;
    const std::string word = text.substr(colon + 1);
    // Any other character, such as '/' or '\', after the colon means the text is a path.
    for (unsigned char c : word)
        if (!std::isalnum(c) && c != '-' && c != '_')
            return;
    // The extension is compared on a lowercased copy, so "A.MOV:png" splits while the path keeps
    // its case. The length test keeps ".mov:png" whole, since nothing precedes the extension.
    std::string before = text.substr(0, colon);
    std::transform(before.begin(), before.end(), before.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const ContainerChoice& c : containers()) {
        const std::string extension = c.extension;
        if (before.size() > extension.size() &&
            before.compare(before.size() - extension.size(), extension.size(), extension) == 0) {
            path = text.substr(0, colon);
            codec = word;
            return;
        }
    }
}

bool parseOutput(const std::string& text, const std::string& globalCodec, OutputTarget& target, std::string& error)
{
    std::string path, codec;
    splitOutputCodec(text, path, codec);
    if (!classifyOutput(path, codec, target, error))
        return false;
    // The global codec applies only to videos without a codec of their own; a folder with --codec
    // given globally is accepted, and the second call classifies the path afresh.
    if (codec.empty() && !globalCodec.empty() && target.kind == OutputKind::Video)
        return classifyOutput(path, globalCodec, target, error);
    return true;
}

} // namespace render
