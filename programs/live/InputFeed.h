#pragma once
// The pictures going into the chain, decoded on a thread of their own so the
// window stays responsive: the built-in performer, a PNG still, a numbered PNG
// sequence or folder, a video file (sequences and videos loop), or a camera.
// Frames come out premultiplied, as hosts hand textures over, at the preview
// size.
//
// Live, the feed keeps its own clock (stopped while paused) and the window
// takes the newest frame; in lock step (the non-interactive mode) the window
// asks for the frame of each clip time and waits for it, so a run of N frames
// always shows the same pictures.

#include "programs/kit/Image.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace render {
class FrameSource;
}

namespace live {

class InputFeed {
public:
    struct Frame {
        hostkit::RGBAImage image; // premultiplied, rows bottom-up
        double seconds = 0.0;     // clip time of the picture
        std::uint64_t serial = 0; // grows with every new picture
    };

    explicit InputFeed(bool lockStep);
    ~InputFeed();
    InputFeed(const InputFeed&) = delete;
    InputFeed& operator=(const InputFeed&) = delete;

    // Asks the feed thread to open `input` ("performer", a file, a pattern or
    // folder, "camera" or "camera:/dev/videoN"). With `wait` it returns the
    // result; otherwise at once, and a failure shows up in takeMessage while
    // the previous input plays on.
    bool open(const std::string& input, bool wait, std::string& error);
    // The size pictures come out at.
    void setSize(int width, int height);
    void setPaused(bool paused);
    bool paused() const;

    // Live: the newest picture if it is newer than `frame.serial`.
    bool takeNewest(Frame& frame);
    // Lock step: the picture at `seconds` of the clip (waits for it).
    bool frameAt(double seconds, Frame& frame, std::string& error);

    // What is playing, and its own size (0 before the first open).
    std::string description() const;
    int sourceWidth() const;
    int sourceHeight() const;
    // A failure to report (an open or decode error); empty when none.
    std::string takeMessage();

private:
    void run();
    bool produce(double seconds, int width, int height, hostkit::RGBAImage& image, std::string& error);
    std::unique_ptr<render::FrameSource> openAny(const std::string& input, int width, int height,
                                                 std::string& error);

    const bool lockStep;
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool quitting = false;

    // Asked by the window.
    std::optional<std::string> openRequest;
    std::uint64_t openAsked = 0;
    std::uint64_t openDone = 0;
    bool lastOpenOk = false;
    std::string lastOpenError;
    std::optional<double> timeRequest;
    int targetWidth = 640;
    int targetHeight = 360;
    bool isPaused = false;

    // Made by the feed thread.
    Frame newest;
    bool haveFrame = false;
    std::string message;
    std::string describing;
    int width = 0;
    int height = 0;

    // Only the feed thread touches these.
    std::unique_ptr<render::FrameSource> source;
    std::string input;
    bool premultiplyColour = false;
    bool still = false;
    double loopStart = 0.0;  // clip time at which the current pass of a looping input began
    double clock = 0.0;      // live clip time
    double clockMark = 0.0;  // monotonic time the clock last advanced from
    int madeWidth = 0;
    int madeHeight = 0;

    std::thread worker;
};

} // namespace live
