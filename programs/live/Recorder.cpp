/*
 * Writes PNG snapshots and records video through a bounded queue shared with one worker thread.
 * add runs on the caller's thread, turns picture times into a count of due frames and queues that
 * many copies. encode runs on the worker, pops frames and writes them to the sink with the lock
 * released. stop raises finishing, joins the worker, then finishes or aborts the sink. One mutex
 * guards the queue, finishing, failed and failure; the condition variable changed wakes both
 * sides. Each file is written under a scratch name, then publishCapture gives it its fresh name,
 * and the scratch file is removed when either step fails.
 */
#include "programs/live/Recorder.h"

#include "programs/live/Captures.h"
#include "testinput/ImageIO.h"
#include "programs/render/FFmpeg.h"
#include "programs/render/FrameSink.h"
#include "programs/render/OutputTarget.h"

#include <cmath>
#include <filesystem>
#include <unistd.h>

namespace live {

namespace {

constexpr const char* kStem = "vesk-live";
// Frames waiting for the encoder before the window waits for it.
constexpr size_t kQueueLimit = 8;
// A stall longer than this is not filled with copies of one picture.
constexpr long kMostCopies = 60;

// Creates the folder and its parents when they are missing. A path that exists but is not a folder
// fails the is_directory check, and then no error code message is added.
bool usableFolder(const std::string& folder, std::string& error)
{
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    if (code || !std::filesystem::is_directory(folder)) {
        error = "cannot use the capture folder " + folder + (code ? ": " + code.message() : std::string());
        return false;
    }
    return true;
}

} // namespace

// An empty picture is refused before the folder is touched. The PNG gets straight alpha, and the
// scratch file is removed if writing or publishing fails.
std::string writeSnapshot(const hostkit::RGBAImage& picture, const std::string& folder, std::string& error)
{
    if (picture.empty()) {
        error = "no picture to take yet";
        return std::string();
    }
    if (!usableFolder(folder, error))
        return std::string();
    const std::string written = scratchName(folder, ".png");
    if (!testinput::writePng(written, picture.width, picture.height, picture.pixels.data(), error,
                             testinput::PngAlpha::Unpremultiply)) {
        unlink(written.c_str());
        return std::string();
    }
    const std::string name = publishCapture(written, folder, kStem, error);
    if (name.empty())
        unlink(written.c_str());
    return name;
}

// Stopping joins the worker thread before members it uses are destroyed; a still-joinable
// std::thread would end the program when destroyed.
Recorder::~Recorder()
{
    std::string ignored;
    stop(ignored);
}

// classifyOutput judges the scratch path, and only a video kind is accepted. sink is set only once
// open succeeds, so a failed start leaves recording() false. All state is reset before the worker
// starts, so the worker sees it complete.
bool Recorder::start(const std::string& where, const std::string& extension, int w, int h, double fps,
                     const render::Background& background, std::string& error)
{
    if (recording()) {
        error = "already recording";
        return false;
    }
    if (w <= 0 || h <= 0 || !(fps > 0.0)) {
        error = "nothing to record yet";
        return false;
    }
    if (!usableFolder(where, error))
        return false;
    render::OutputTarget target;
    const std::string path = scratchName(where, extension);
    if (!render::classifyOutput(path, std::string(), target, error) || target.kind != render::OutputKind::Video)
        return false;
    render::SinkSettings settings;
    settings.width = w;
    settings.height = h;
    settings.fps = fps;
    settings.background = background;
    std::unique_ptr<render::FrameSink> made = render::makeSink(target, settings);
    if (!made->open(error)) {
        made->abort();
        return false;
    }
    sink = std::move(made);
    folder = where;
    scratch = path;
    width = w;
    height = h;
    rate = fps;
    written = 0;
    finishing = false;
    failed = false;
    failure.clear();
    queue.clear();
    worker = std::thread([this] { encode(); });
    return true;
}

// due is how many frames the recording should hold at `seconds`. At 30 fps, the first picture (t0)
// gives due 1. At t0 + 0.1 it gives 4, so 3 copies are queued. The 1e-6 keeps 2.9999... from
// losing a frame. The same time again gives copies <= 0.
void Recorder::add(const hostkit::RGBAImage& picture, double seconds)
{
    if (!recording() || picture.empty())
        return;
    if (written == 0)
        firstSeconds = seconds;
    const long due = static_cast<long>(std::floor((seconds - firstSeconds) * rate + 1e-6)) + 1;
    long copies = std::min(due - written, kMostCopies);
    if (copies <= 0)
        return;
    // Scaled before locking, so resizing never holds up the encoder.
    hostkit::RGBAImage frame =
        picture.width == width && picture.height == height ? picture : render::resized(picture, width, height);
    std::unique_lock<std::mutex> lock(mutex);
    for (; copies > 0 && !failed; --copies) {
        // The caller blocks here while kQueueLimit frames wait, which bounds memory. A failure
        // releases it.
        changed.wait(lock, [&] { return queue.size() < kQueueLimit || failed; });
        queue.push_back(frame);
        ++written;
        changed.notify_all();
    }
    written = std::max(written, due);
}

void Recorder::encode()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        // The loop returns only when the queue is empty and finishing is set, so every frame
        // queued before stop is written.
        changed.wait(lock, [&] { return !queue.empty() || finishing; });
        if (queue.empty())
            return;
        hostkit::RGBAImage frame = std::move(queue.front());
        queue.pop_front();
        changed.notify_all();
        // After a failure, frames are still popped and dropped, so add never waits on a full
        // queue.
        if (failed)
            continue;
        // The lock is released during the write, so add can queue frames meanwhile.
        lock.unlock();
        std::string error;
        const bool ok = sink->write(frame, error);
        lock.lock();
        if (!ok) {
            failed = true;
            failure = error;
            changed.notify_all();
        }
    }
}

std::string Recorder::stop(std::string& error)
{
    if (!recording())
        return std::string();
    {
        // finishing is set under the lock so the worker cannot miss the wakeup between its check
        // and its wait.
        std::lock_guard<std::mutex> lock(mutex);
        finishing = true;
    }
    changed.notify_all();
    worker.join();
    // Once the worker has joined, failed and sink are read without the lock. Moving sink out makes
    // recording() false on every path below.
    std::unique_ptr<render::FrameSink> done = std::move(sink);
    if (failed) {
        error = "the recording failed: " + failure;
        done->abort();
        return std::string();
    }
    if (written == 0) {
        error = "the recording holds no frame";
        done->abort();
        return std::string();
    }
    if (!done->finish(error)) {
        done->abort();
        return std::string();
    }
    const std::string name = publishCapture(scratch, folder, kStem, error);
    if (name.empty())
        unlink(scratch.c_str());
    return name;
}

// Swapping empties failure, so only the first call returns it. failed stays set, so later frames
// are still dropped.
std::string Recorder::takeFailure()
{
    std::lock_guard<std::mutex> lock(mutex);
    std::string taken;
    if (failed && !failure.empty())
        taken.swap(failure);
    return taken;
}

} // namespace live
