#pragma once
// What each --out names: a folder of PNG frames with a contact sheet, or a
// video file whose extension picks the container and its usual codec.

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

// WIDTHxHEIGHT with each side 1 .. kMaxSize.
constexpr int kMaxSize = 16384;
bool parseSize(const std::string& text, int& width, int& height, std::string& error);
// A size that came from somewhere else (an input file) against the same limits.
bool checkSize(int width, int height, const std::string& what, std::string& error);

} // namespace render
