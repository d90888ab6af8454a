/*
 * Holds the naming rules every file output shares, and picks the sink. A file is written as its
 * path plus ".partial", is renamed to the real path once complete, and is removed on failure.
 * makeSink sends PNG folders to their own sink, containers whose format is "gif" to the GIF sink,
 * and everything else to the video sink.
 */
#include "programs/render/FrameSink.h"

#include <cstdio>
#include <filesystem>

namespace render {

std::atomic<bool> stopRequested{false};

std::string partialName(const std::string& path) { return path + ".partial"; }

bool completeFile(const std::string& path, std::string& error)
{
    std::error_code code;
    std::filesystem::rename(partialName(path), path, code);
    if (code) {
        error = "cannot rename " + partialName(path) + " to " + path + ": " + code.message();
        return false;
    }
    return true;
}

void discardPartial(const std::string& path)
{
    std::error_code code;
    // Nothing to remove where nothing could be made (an unwritable place).
    if (!std::filesystem::exists(std::filesystem::symlink_status(partialName(path), code)))
        return;
    std::filesystem::remove(partialName(path), code);
    // A failed removal is only printed, since this function has no result to carry it.
    if (code)
        std::fprintf(stderr, "vesk-render: could not remove the incomplete %s: %s\n", partialName(path).c_str(),
                     code.message().c_str());
}

std::unique_ptr<FrameSink> makeSink(const OutputTarget& target, const SinkSettings& settings)
{
    if (target.kind == OutputKind::PngFolder)
        return makePngFolderSink(target.path, settings);
    // Every non-folder target must carry a container, since its format name is read here.
    if (std::string(target.container->format) == "gif")
        return makeGifSink(target, settings);
    return makeVideoSink(target, settings);
}

} // namespace render
