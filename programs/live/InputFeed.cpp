/*
 * Runs one worker thread that opens inputs and makes frames, and talks to the window thread
 * through a single mutex and condition variable. The window posts requests (an input to open, a
 * size, a pause, or in lock step a clip time) and wakes the thread. run picks them up, does the
 * slow opening and decoding with the lock released, and publishes either a newest frame with a
 * growing serial or a message. Live, the thread paces itself from its own clock; in lock step it
 * makes exactly one frame per time request.
 */
#include "programs/live/InputFeed.h"

#include "platform/Platform.h"
#include "programs/live/CameraSource.h"
#include "programs/render/FFmpeg.h"
#include "programs/render/FrameSource.h"
#include "programs/render/PixelOps.h"

#include <chrono>

namespace live {

namespace {

// An empty input counts as the performer.
bool isPerformer(const std::string& input) { return input.empty() || input == "performer"; }

// A still or a sequence has no rate of its own in a live window.
constexpr double kSequenceFps = 24.0;
constexpr double kIdleFps = 30.0;

} // namespace

// The thread starts in the constructor body, after every member is initialised, because run reads
// them at once.
InputFeed::InputFeed(bool lockStepMode) : lockStep(lockStepMode) { worker = std::thread([this] { run(); }); }

InputFeed::~InputFeed()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // quitting is set under the lock, so the thread cannot miss it between its check and its
        // wait.
        quitting = true;
    }
    changed.notify_all();
    worker.join();
}

bool InputFeed::open(const std::string& what, bool wait, std::string& error)
{
    std::unique_lock<std::mutex> lock(mutex);
    openRequest = what;
    // Each open takes a ticket, and the thread stores the ticket it answered in openDone. Two
    // opens asked before the thread runs leave only the second request, and both waiters see its
    // result.
    const std::uint64_t ticket = ++openAsked;
    changed.notify_all();
    if (!wait)
        return true;
    // quitting also ends the wait; lastOpenOk then holds whatever the last answered open gave.
    changed.wait(lock, [&] { return openDone >= ticket || quitting; });
    if (!lastOpenOk)
        error = lastOpenError;
    return lastOpenOk;
}

void InputFeed::setSize(int w, int h)
{
    std::lock_guard<std::mutex> lock(mutex);
    targetWidth = w;
    targetHeight = h;
    changed.notify_all();
}

void InputFeed::setPaused(bool paused)
{
    std::lock_guard<std::mutex> lock(mutex);
    isPaused = paused;
    changed.notify_all();
}

bool InputFeed::paused() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return isPaused;
}

bool InputFeed::takeNewest(Frame& frame)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The caller already holds this serial when they match. A Frame with serial 0 takes any
    // picture, because the first published serial is 1.
    if (!haveFrame || newest.serial == frame.serial)
        return false;
    frame = newest;
    return true;
}

bool InputFeed::frameAt(double seconds, Frame& frame, std::string& error)
{
    std::unique_lock<std::mutex> lock(mutex);
    timeRequest = seconds;
    const std::uint64_t before = newest.serial;
    changed.notify_all();
    // Waits at most 60 s for a picture made after this request. Its serial must have moved on, and
    // run must have cleared timeRequest, which it does only in lock step. A message posted
    // meanwhile, from a failed open or decode, ends the wait with an error.
    const bool answered = changed.wait_for(lock, std::chrono::seconds(60), [&] {
        return quitting || !message.empty() || (haveFrame && newest.serial != before && !timeRequest);
    });
    if (!message.empty()) {
        error = message;
        message.clear();
        return false;
    }
    if (!answered || quitting || !haveFrame) {
        error = "the input gave no picture in time";
        return false;
    }
    frame = newest;
    return true;
}

std::string InputFeed::description() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return describing;
}

int InputFeed::sourceWidth() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return width;
}

int InputFeed::sourceHeight() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return height;
}

std::string InputFeed::takeMessage()
{
    std::lock_guard<std::mutex> lock(mutex);
    std::string taken;
    // Swapping hands over the message and leaves it empty in one step under the lock.
    taken.swap(message);
    return taken;
}

std::unique_ptr<render::FrameSource> InputFeed::openAny(const std::string& what, int w, int h, std::string& error)
{
    if (isCameraInput(what))
        return openCamera(what, error);
    // Anything that is not a camera goes to the render code's opener, with the performer walking
    // and stills or sequences played at kSequenceFps.
    return render::openSource(what, testinput::PerformerMotion::Walk, w, h, kSequenceFps, error);
}

bool InputFeed::produce(double seconds, int w, int h, hostkit::RGBAImage& image, std::string& error)
{
    // The performer is drawn at the asked size, so a size change builds a new one. Other sources
    // keep their own size and are resized below.
    if (isPerformer(input) && (source->width() != w || source->height() != h))
        source = render::makePerformerSource(testinput::PerformerMotion::Walk, w, h);
    // Source time counts from loopStart. A false return with an empty error marks the end of the
    // input, not a failure.
    if (!source->frameAt(seconds - loopStart, image, error)) {
        if (!error.empty())
            return false;
        // The end of a file or sequence: it plays again from its start.
        std::unique_ptr<render::FrameSource> again = openAny(input, w, h, error);
        if (!again)
            return false;
        source = std::move(again);
        // The pass restarts now: at clip time 10 s the reopened input shows its 0 s picture, and
        // at 10.5 s its 0.5 s picture.
        loopStart = seconds;
        if (!source->frameAt(0.0, image, error)) {
            if (error.empty())
                error = "the input " + input + " gave no picture";
            return false;
        }
    }
    // Straight-alpha sources are premultiplied before any resize, so the resize works on
    // premultiplied colour.
    if (premultiplyColour)
        render::premultiply(image);
    if (image.width != w || image.height != h)
        image = render::resized(image, w, h);
    return true;
}

void InputFeed::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    while (!quitting) {
        if (openRequest) {
            // The request is copied and cleared while locked. The open runs unlocked so the window
            // can keep taking frames, and a newer request made meanwhile is seen on the next loop.
            const std::string what = *openRequest;
            const std::uint64_t ticket = openAsked;
            openRequest.reset();
            const int w = targetWidth, h = targetHeight;
            lock.unlock();
            std::string error;
            std::unique_ptr<render::FrameSource> opened = openAny(what, w, h, error);
            lock.lock();
            lastOpenOk = opened != nullptr;
            lastOpenError = error;
            openDone = ticket;
            // On failure the previous source keeps playing and only the error is reported.
            if (opened) {
                source = std::move(opened);
                input = what;
                premultiplyColour = source->storedAlpha() == render::StoredAlpha::Straight;
                // A still is a file with neither a frame rate nor a frame count. Live, it is made
                // once and then remade only for a size change.
                still = !isPerformer(what) && !isCameraInput(what) && source->frameRate() <= 0.0 &&
                        source->frameCount() <= 0;
                describing = source->describe();
                width = source->width();
                height = source->height();
                loopStart = 0.0;
                clock = 0.0;
                clockMark = platform::monotonicSeconds();
                // A made size of zero forces a new picture at once, even when paused or still.
                madeWidth = madeHeight = 0;
            } else {
                message = error;
            }
            changed.notify_all();
            continue;
        }
        // Without a source (before the first open, or after a failure) the thread sleeps until
        // woken by a request.
        if (!source) {
            changed.wait(lock);
            continue;
        }
        const int w = targetWidth, h = targetHeight;
        const bool sizeChanged = w != madeWidth || h != madeHeight;
        double seconds = 0.0;
        if (lockStep) {
            // In lock step nothing is made until the window asks for a time.
            if (!timeRequest) {
                changed.wait(lock);
                continue;
            }
            seconds = *timeRequest;
        } else {
            const double now = platform::monotonicSeconds();
            // The clock advances only while unpaused, by the monotonic time since clockMark.
            // clockMark moves on either way, so leaving a pause causes no jump.
            if (!isPaused)
                clock += now - clockMark;
            clockMark = now;
            // A paused or still picture already at the right size is not remade. The 50 ms wait
            // lets the clock and new requests be seen again.
            if (haveFrame && !sizeChanged && (isPaused || still)) {
                changed.wait_for(lock, std::chrono::milliseconds(50));
                continue;
            }
            seconds = clock;
        }
        lock.unlock();
        hostkit::RGBAImage image;
        std::string error;
        const bool made = produce(seconds, w, h, image, error);
        lock.lock();
        // timeRequest stays set here, so a waiting frameAt keeps waiting while the new open is
        // handled on the next loop.
        if (openRequest)
            continue; // a new input replaces this one; its picture is not wanted
        if (!lockStep && isPaused && haveFrame && !sizeChanged)
            continue; // made as the pause came: the picture holds where it paused
        // timeRequest is cleared only after a picture or a failure, which is what frameAt waits
        // for.
        if (lockStep)
            timeRequest.reset();
        if (!made) {
            // A failure drops the source, so nothing more is made until the next open.
            message = error.empty() ? "the input " + input + " gave no picture" : error;
            source.reset();
            changed.notify_all();
            continue;
        }
        madeWidth = w;
        madeHeight = h;
        newest.image = std::move(image);
        newest.seconds = seconds;
        ++newest.serial;
        haveFrame = true;
        changed.notify_all();
        if (!lockStep) {
            const double rate = source->frameRate() > 0.0 ? source->frameRate() : kIdleFps;
            // The next frame is due one interval after clockMark, which was read before producing,
            // so decoding time counts toward the interval. At 30 fps it is due 33 ms after that
            // read. An open request or quitting cuts the wait short.
            const double due = clockMark + 1.0 / rate;
            const double wait = due - platform::monotonicSeconds();
            if (wait > 0.0)
                changed.wait_for(lock, std::chrono::duration<double>(wait),
                                 [&] { return quitting || openRequest.has_value(); });
        }
    }
}

} // namespace live
