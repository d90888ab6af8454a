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
    const char* soundEncoder;        // FFmpeg encoder of the input's sound; null: no sound
    const char* soundName;           // for messages: "AAC"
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

// Splits an --out value PATH:CODEC into its path and codec. The text after
// the last colon is a codec only when it is a plain word (letters, digits,
// '-' and '_') and the text before it ends in one of the containers'
// extensions, so "C:\clips\a.mov", "C:a.mov" and "takes:1/a.mov" stay whole
// paths (a colon after a file's extension is no name Windows allows, and
// would be a stream of the file on NTFS). `codec` is empty without one.
void splitOutputCodec(const std::string& text, std::string& path, std::string& codec);

// An --out value (PATH or PATH:CODEC) as a target. A video without its own
// codec takes `globalCodec` (--codec), or the container's default when that
// is empty too.
bool parseOutput(const std::string& text, const std::string& globalCodec, OutputTarget& target, std::string& error);

// Whether the output gets the input's sound: a video file whose container
// has a sound codec (MP4, WebM, MOV; not GIF, not a PNG folder).
bool carriesSound(const OutputTarget& target);
// The one line that says which outputs are left without the input's sound,
// or empty when every output carries it.
std::string soundLeftOutNote(const std::vector<OutputTarget>& targets);

// Sizes as the host kit reads and checks them, for every program alike.
using hostkit::checkSize;
using hostkit::kMaxSize;
using hostkit::parseSize;

} // namespace render
