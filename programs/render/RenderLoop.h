#pragma once
// The render itself: each frame of the source goes through the chain of
// modules the way a host sends it (time, beat and changed parameters, then
// process frame, each module's output the next one's input), and the last
// result is read back and handed to every output, with the input's sound
// for the time that frame covers to the outputs that carry sound.

#include "programs/render/AudioTrack.h"
#include "programs/render/FrameSink.h"
#include "programs/render/FrameSource.h"
#include "programs/render/ModuleChain.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace render {

struct RenderJob {
    FrameSource* source = nullptr;
    AudioTrack* sound = nullptr;  // the input's sound, for the sinks that carry it
    bool premultiplyInput = true; // the source's colour is straight
    int width = 0;                // module output
    int height = 0;
    double fps = 24.0;
    int frames = 0;
    double inputStart = 0.0; // the input's time of the first frame (--start)
    float bpm = 120.0f;
    bool preview = false;    // input | output side by side
    bool overInput = false;  // the result laid over the input frame
    bool quiet = false;
    std::vector<std::unique_ptr<FrameSink>> sinks;
};

struct RenderStats {
    int frames = 0;
    double inputSeconds = 0.0;  // decoding and preparing the input
    double renderSeconds = 0.0; // upload, module, read-back
    double outputSeconds = 0.0; // writing and encoding
};


// 0 when every output is complete; otherwise the exit code (1 a failure, 2
// bad input, 130 interrupted), with every incomplete output removed. The
// chain's modules are loaded and their settings applied; GL is current.
int renderClip(ModuleChain& chain, RenderJob& job, RenderStats& stats, std::string& error);

} // namespace render
