#pragma once
// Captures from the window: PNG snapshots and recordings to MP4, WebM with
// alpha or MOV, through vesk-render's own writers. Each capture is written
// under a scratch name and then takes a fresh name (vesk-live_NNNN.EXT), so
// none ever replaces a file. Encoding runs on a thread of its own.

#include "programs/kit/Image.h"
#include "programs/render/PixelOps.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace render {
class FrameSink;
}

namespace live {

// The picture (premultiplied, rows bottom-up) as a PNG with straight alpha
// under a fresh name in `folder`; returns the name, or empty with `error`.
std::string writeSnapshot(const hostkit::RGBAImage& picture, const std::string& folder, std::string& error);

class Recorder {
public:
    Recorder() = default;
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // `extension` is ".mp4", ".webm" or ".mov". Frames are `width` x
    // `height` (others are scaled to it) at `fps` frames a second.
    bool start(const std::string& folder, const std::string& extension, int width, int height, double fps,
               const render::Background& background, std::string& error);
    bool recording() const { return sink != nullptr; }

    // The picture shown from time `seconds` on (a monotonic clock, or the
    // clip time in lock step): written as often as the recording's own frame
    // clock has frames due, so the file plays at the speed the window showed.
    void add(const hostkit::RGBAImage& picture, double seconds);

    // Completes the file and gives it its fresh name, which it returns;
    // empty with `error` when the recording failed (its file is removed).
    std::string stop(std::string& error);

    double seconds() const { return recording() ? written / rate : 0.0; }
    // A failure of the encoder thread, reported once.
    std::string takeFailure();

private:
    void encode();

    std::unique_ptr<render::FrameSink> sink;
    std::string folder;
    std::string scratch;
    int width = 0;
    int height = 0;
    double rate = 30.0;
    double firstSeconds = 0.0;
    long written = 0;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<hostkit::RGBAImage> queue;
    bool finishing = false;
    std::string failure;
    bool failed = false;
    std::thread worker;
};

} // namespace live
