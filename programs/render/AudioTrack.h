#pragma once
// The input clip's sound, read beside its pictures and cut to the rendered
// range: decoded, mixed to mono or stereo and handed out as float samples at
// the input's own rate, block by block as the frames are written, so every
// output that carries sound gets exactly the stretch of time its frames show.

#include <memory>
#include <string>
#include <vector>

namespace render {

struct AudioFormat {
    int sampleRate = 0; // 0: no sound
    int channels = 0;   // 1 or 2
    bool present() const { return sampleRate > 0 && channels > 0; }
};

// Planar float samples, one vector per channel, all of one length.
struct AudioBlock {
    std::vector<std::vector<float>> channels;
    size_t samples() const { return channels.empty() ? 0 : channels[0].size(); }
};

class AudioTrack {
public:
    AudioTrack();
    ~AudioTrack();
    AudioTrack(const AudioTrack&) = delete;
    AudioTrack& operator=(const AudioTrack&) = delete;

    // Opens the sound of `file`. `origin` is the file's time (seconds, on
    // its own clock) of the clip's first picture and `start` the clip time
    // the render begins at (--start). False with `error` empty when the file
    // has no sound; with `error` set when it has sound that cannot be read.
    bool open(const std::string& file, double origin, double start, std::string& error);

    const AudioFormat& format() const;
    // "aac, 44100 Hz, stereo" for messages.
    std::string describe() const;

    // The sound from where the last block ended up to `seconds` after the
    // first rendered frame: exactly as many samples as that stretch holds,
    // with silence where the file has none (before its sound begins, in a
    // gap, after it ends), so the track spans the frames to the sample.
    bool take(double seconds, AudioBlock& block, std::string& error);

private:
    struct Reader;
    std::unique_ptr<Reader> reader;
};

} // namespace render
