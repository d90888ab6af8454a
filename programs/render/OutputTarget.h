#pragma once
// What each --out names: a folder of PNG frames with a contact sheet, or a
// video file whose extension picks the container and its usual codec.

#include "programs/kit/HostValues.h"

#include <string>
#include <vector>

namespace render {

enum class OutputKind { PngFolder, Video };

struct CodecChoice {
    const char* name;       // as --codec takes it
    const char* encoder;    // FFmpeg encoder
    bool alpha;             // keeps transparency; otherwise laid over --background
    const char* pixelFormat; // FFmpeg pixel format fed to the encoder
};

struct ContainerChoice {
    const char* extension; // ".mp4"
    const char* format;    // FFmpeg muxer
    std::vector<CodecChoice> codecs; // the first is the default
};

struct OutputTarget {
    OutputKind kind = OutputKind::PngFolder;
    std::string path;
    const ContainerChoice* container = nullptr; // videos only
    const CodecChoice* codec = nullptr;         // videos only
};

const std::vector<ContainerChoice>& containers();

// A path with one of the containers' extensions is a video, a path without
// extension (or an existing folder) a PNG folder; anything else is refused.
// `codec` empty takes the container's default.
bool classifyOutput(const std::string& path, const std::string& codec, OutputTarget& target, std::string& error);

// Sizes as the host kit reads and checks them, for every program alike.
using hostkit::checkSize;
using hostkit::kMaxSize;
using hostkit::parseSize;

} // namespace render
