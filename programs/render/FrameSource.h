#pragma once
// Where the pictures the module works on come from: the built-in performer,
// a PNG still, a numbered PNG sequence or a video file.

#include "testinput/TestInput.h"
#include "programs/kit/Image.h"

#include <memory>
#include <string>
#include <vector>

namespace render {

// How a source's colour relates to its alpha as stored.
enum class StoredAlpha { Straight, Premultiplied };

class FrameSource {
public:
    virtual ~FrameSource() = default;

    virtual std::string describe() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Frames per second of the source; 0 when it has none (stills, the performer).
    virtual double frameRate() const { return 0.0; }
    // Its length in frames at its own rate; 0 when unbounded (stills, the performer).
    virtual int frameCount() const { return 0; }
    // False when the source has no alpha channel at all.
    virtual bool hasAlpha() const { return true; }
    virtual StoredAlpha storedAlpha() const { return StoredAlpha::Straight; }
    // The files it reads, every frame of a sequence included, so that no
    // output is ever written over one of them.
    virtual std::vector<std::string> files() const { return {}; }
    // The file whose sound goes with these pictures; empty when there is
    // none to look for (pictures only, the performer).
    virtual std::string soundFile() const { return std::string(); }
    // The file's time, in seconds on its own clock, of clip time 0 (its
    // first picture): where the sound lines up with the pictures.
    virtual double timeOrigin() const { return 0.0; }

    // The picture shown at clip time `seconds` (RGBA8 bottom-up, colour as
    // stored). False at the end of the source with `error` empty, or on a
    // failure with `error` set.
    virtual bool frameAt(double seconds, hostkit::RGBAImage& image, std::string& error) = 0;
};

std::unique_ptr<FrameSource> makePerformerSource(testinput::PerformerMotion motion, int width, int height);
// A PNG still, a pattern such as frames/shot_%04d.png, or a folder of PNGs.
std::unique_ptr<FrameSource> openImageSource(const std::string& path, double fps, std::string& error);
// Anything FFmpeg reads.
std::unique_ptr<FrameSource> openVideoSource(const std::string& path, std::string& error);

// Picks the source kind from `input` ("performer" or empty, a pattern, a
// folder, a .png file, or any other file) and opens it. `fps` is the rate of
// PNG sequences.
std::unique_ptr<FrameSource> openSource(const std::string& input, testinput::PerformerMotion motion, int width,
                                        int height, double fps, std::string& error);

} // namespace render
