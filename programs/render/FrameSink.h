#pragma once
// Where rendered frames go: a folder of PNG frames with a contact sheet, or a
// video file encoded as the frames come. A file is written under a
// ".partial" name and takes its real name only once it is complete, so an
// interrupted or failed run never leaves a file that looks finished.

#include "programs/kit/Image.h"
#include "programs/render/AudioTrack.h"
#include "programs/render/OutputTarget.h"
#include "programs/render/PixelOps.h"

#include <atomic>
#include <memory>
#include <string>

namespace render {

struct SinkSettings {
    int width = 0;  // of every frame written
    int height = 0;
    double fps = 24.0;
    Background background;
    int gifWidth = 480;      // GIFs wider than this are scaled down; 0 keeps the size
    int sheetColumns = 4;    // PNG folders: contact sheet columns
    int expectedFrames = 0;  // PNG folders: picks the contact sheet frames
    AudioFormat sound;       // the input's sound; none: no sound stream
};

class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual std::string describe() const = 0;
    // Makes sure the output can be written (folders made, partial file
    // created). A failure here means the place cannot be written.
    virtual bool open(std::string& error) = 0;
    // One premultiplied RGBA frame, rows bottom-up.
    virtual bool write(const hostkit::RGBAImage& frame, std::string& error) = 0;
    // Whether the output got a sound stream when it was opened (a video
    // file whose container carries sound, with SinkSettings::sound given).
    virtual bool carriesSound() const { return false; }
    // The sound that goes with the frames written so far, after the sound
    // of the frames before them.
    virtual bool writeSound(const AudioBlock&, std::string&) { return true; }
    // Completes the output and gives it its real name.
    virtual bool finish(std::string& error) = 0;
    // Removes what is incomplete. Safe after a failed open and after finish.
    virtual void abort() = 0;
};

std::unique_ptr<FrameSink> makePngFolderSink(const std::string& folder, const SinkSettings& settings);
std::unique_ptr<FrameSink> makeVideoSink(const OutputTarget& target, const SinkSettings& settings);
std::unique_ptr<FrameSink> makeGifSink(const OutputTarget& target, const SinkSettings& settings);
std::unique_ptr<FrameSink> makeSink(const OutputTarget& target, const SinkSettings& settings);

// Set from a signal handler: the render stops after the current frame, and
// an output still being completed (a GIF's encoding) stops too.
extern std::atomic<bool> stopRequested;

// The hidden folder inside a folder output where a run's frames wait until
// the clip is complete.
constexpr const char* kStagingName = ".vesk-render.partial";

// The name a file has while it is being written.
std::string partialName(const std::string& path);
// Gives the partial file its real name; false with a message on failure.
bool completeFile(const std::string& path, std::string& error);
// Removes the partial file if there is one.
void discardPartial(const std::string& path);

} // namespace render
