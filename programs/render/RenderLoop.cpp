#include "programs/render/RenderLoop.h"

#include "platform/Platform.h"
#include "programs/kit/Host.h"
#include "programs/kit/InputTexture.h"
#include "programs/render/FFmpeg.h"
#include "programs/render/PixelOps.h"
#include "programs/render/Progress.h"

#include <cstdio>

namespace render {

std::atomic<bool> stopRequested{false};

namespace {

void abortAll(RenderJob& job)
{
    for (auto& sink : job.sinks)
        sink->abort();
}

} // namespace

int renderClip(const hostkit::Module& module, RenderJob& job, RenderStats& stats, std::string& error)
{
    hostkit::Host host(module);
    if (!host.start(job.width, job.height, error)) {
        abortAll(job);
        return 1;
    }
    host.setTempo(job.bpm);
    std::vector<float> sent;
    for (const Track& track : job.tracks) {
        sent.push_back(track.valueAt(0.0));
        host.setParameter(track.param->index, sent.back());
    }

    Progress progress(job.frames, job.quiet);
    hostkit::InputTexture input;
    hostkit::RGBAImage picture;
    int result = 0;
    for (int f = 0; f < job.frames; ++f) {
        if (stopRequested) {
            error = "interrupted";
            result = 130;
            break;
        }
        const double seconds = f / job.fps;
        double start = platform::monotonicSeconds();
        if (!job.source->frameAt(seconds, picture, error)) {
            if (!error.empty())
                result = 2;
            break;
        }
        if (job.premultiplyInput)
            premultiply(picture);
        double now = platform::monotonicSeconds();
        stats.inputSeconds += now - start;
        start = now;

        for (size_t t = 0; t < job.tracks.size(); ++t) {
            const float value = job.tracks[t].valueAt(seconds);
            if (value != sent[t]) {
                sent[t] = value;
                host.setParameter(job.tracks[t].param->index, value);
            }
        }
        input.release();
        if (!input.upload(picture, error)) {
            result = 1;
            break;
        }
        const hostkit::Reply reply = host.frame({input.descriptor()}, 1.0 / job.fps);
        if (reply.failed()) {
            error = "the module failed frame " + std::to_string(f);
            result = 1;
            break;
        }
        if (!host.lastGLErrors().empty() || !host.lastStateChanges().empty())
            std::fprintf(stderr, "vesk-render: frame %d: %s %s\n", f, host.lastGLErrors().c_str(),
                         host.lastStateChanges().c_str());
        hostkit::RGBAImage out = host.output().read();
        if (job.preview)
            out = sideBySide(resized(picture, job.width, job.height), out);
        now = platform::monotonicSeconds();
        stats.renderSeconds += now - start;
        start = now;

        for (auto& sink : job.sinks)
            if (!sink->write(out, error)) {
                result = 1;
                break;
            }
        if (result)
            break;
        stats.outputSeconds += platform::monotonicSeconds() - start;
        stats.frames = f + 1;
        progress.update(stats.frames);
    }
    progress.finish();
    input.release();
    host.stop();

    if (result == 0 && stats.frames == 0) {
        error = "the input " + job.source->describe() + " gave no frame";
        result = 2;
    }
    if (result != 0) {
        abortAll(job);
        return result;
    }
    const double start = platform::monotonicSeconds();
    for (auto& sink : job.sinks)
        if (!sink->finish(error)) {
            abortAll(job);
            return 1;
        }
    stats.outputSeconds += platform::monotonicSeconds() - start;
    return 0;
}

} // namespace render
