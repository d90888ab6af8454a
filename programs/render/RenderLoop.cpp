/*
 * Runs a whole clip through the module chain and out to every sink, adding each stage's time to
 * RenderStats. For each frame it takes the source picture at the input's time, uploads it, runs
 * the chain, reads back the last module's output, and may lay it over or beside the input. It then
 * writes the result to each sink and gives the sound up to the frame's end to the sinks that carry
 * sound. Any failure ends the loop and every sink is aborted; otherwise the sinks are finished in
 * turn. stopRequested is checked before each frame and before each finish.
 */
#include "programs/render/RenderLoop.h"

#include "platform/Platform.h"
#include "programs/kit/InputTexture.h"
#include "programs/render/FFmpeg.h"
#include "programs/render/PixelOps.h"
#include "programs/render/Progress.h"

#include <cstdio>

namespace render {

namespace {

void abortAll(RenderJob& job)
{
    for (auto& sink : job.sinks)
        sink->abort();
}

} // namespace

int renderClip(ModuleChain& chain, RenderJob& job, RenderStats& stats, std::string& error)
{
    chain.setTempo(job.bpm);
    chain.start(job.width, job.height);
    // A module that failed while the chain was starting ends the render with code 1 before any
    // frame.
    for (const auto& entry : chain.modules())
        if (!entry->failure.empty()) {
            error = entry->name + ": " + entry->failure;
            abortAll(job);
            chain.stop();
            return 1;
        }

    Progress progress(job.frames, job.quiet);
    hostkit::InputTexture input;
    hostkit::RGBAImage picture;
    AudioBlock sound;
    int result = 0;
    for (int f = 0; f < job.frames; ++f) {
        if (stopRequested) {
            error = "interrupted";
            result = 130;
            break;
        }
        // Module time starts at 0 on the first frame, and the source is asked at inputStart plus
        // that: with --start 10 at 25 fps, frame 3 reads the input at 10.12 s.
        const double seconds = f / job.fps;
        double start = platform::monotonicSeconds();
        if (!job.source->frameAt(job.inputStart + seconds, picture, error)) {
            // false with an empty error is the end of the source and simply ends the loop; false
            // with a message is bad input, code 2.
            if (!error.empty())
                result = 2;
            break;
        }
        if (job.premultiplyInput)
            premultiply(picture);
        double now = platform::monotonicSeconds();
        stats.inputSeconds += now - start;
        start = now;

        input.release();
        if (!input.upload(picture, error)) {
            result = 1;
            break;
        }
        // At 25 fps, frame 50 is processed at 2.0 s with a frame duration of 0.04 s.
        chain.process(input.descriptor(), seconds, 1.0 / job.fps);
        const hostkit::OutputFramebuffer* last = nullptr;
        for (const auto& entry : chain.modules()) {
            if (!entry->failure.empty()) {
                error = entry->name + " failed frame " + std::to_string(f);
                result = 1;
                break;
            }
            if (!entry->warning.empty())
                std::fprintf(stderr, "vesk-render: frame %d: %s: %s\n", f, entry->name.c_str(), entry->warning.c_str());
            entry->warning.clear();
            // After the loop, `last` holds the output of the last module in the chain.
            last = chain.outputOf(*entry);
        }
        // A chain that gave no output framebuffer fails here, so `last` is not read when it is
        // null.
        if (!result && !last) {
            error = "no module made a picture";
            result = 1;
        }
        if (result)
            break;
        hostkit::RGBAImage out = last->read();
        if (job.overInput || job.preview) {
            // The input is resized to the module output size so it can sit under the result or
            // beside it; with preview, the image the sinks get is the two side by side.
            const hostkit::RGBAImage under = resized(picture, job.width, job.height);
            if (job.overInput)
                layerOver(out, under);
            if (job.preview)
                out = sideBySide(under, out);
        }
        now = platform::monotonicSeconds();
        stats.renderSeconds += now - start;
        start = now;

        // The inner break leaves only the sink loop; the check after it leaves the frame loop.
        for (auto& sink : job.sinks)
            if (!sink->write(out, error)) {
                result = 1;
                break;
            }
        if (result)
            break;
        if (job.sound) {
            // The sound up to the end of this frame's time on screen.
            if (!job.sound->take((f + 1) / job.fps, sound, error)) {
                result = 1;
                break;
            }
            for (auto& sink : job.sinks)
                if (sink->carriesSound() && !sink->writeSound(sound, error)) {
                    result = 1;
                    break;
                }
            if (result)
                break;
        }
        stats.outputSeconds += platform::monotonicSeconds() - start;
        // Counts completed frames only, so after a failure on frame f it still holds f.
        stats.frames = f + 1;
        progress.update(stats.frames);
    }
    progress.finish();
    input.release();
    chain.stop();

    // A loop that ended cleanly without a single frame is reported as bad input.
    if (result == 0 && stats.frames == 0) {
        error = "the input " + job.source->describe() + " gave no frame";
        result = 2;
    }
    if (result != 0) {
        abortAll(job);
        return result;
    }
    const double start = platform::monotonicSeconds();
    // Sinks finish in order. An interrupt or any failed finish calls abort on every sink,
    // including those that already finished.
    for (auto& sink : job.sinks)
        if (stopRequested || !sink->finish(error)) {
            abortAll(job);
            if (!stopRequested)
                return 1;
            error = "interrupted";
            return 130;
        }
    stats.outputSeconds += platform::monotonicSeconds() - start;
    return 0;
}

} // namespace render
