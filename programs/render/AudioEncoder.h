#pragma once
// The sound stream of a video file, beside the pictures the Encoder writes:
// the input's samples converted to the rate and format the container's sound
// codec takes and encoded as they come, to exactly as many samples as were
// given (at the codec's rate).

#include "programs/render/AudioTrack.h"
#include "programs/render/FFmpeg.h"

#include <memory>
#include <string>

struct AVAudioFifo;
struct SwrContext;

namespace render {

class AudioEncoder {
public:
    AudioEncoder();
    ~AudioEncoder();
    AudioEncoder(const AudioEncoder&) = delete;
    AudioEncoder& operator=(const AudioEncoder&) = delete;

    // Adds the sound stream to `format` before its header is written;
    // `encoderName` is the FFmpeg encoder ("aac", "libopus", "pcm_s16le").
    bool open(AVFormatContext* format, const char* encoderName, const AudioFormat& input, std::string& error);
    bool isOpen() const { return static_cast<bool>(codec); }
    // The samples that follow the last ones given.
    bool write(const AudioBlock& block, std::string& error);
    // Encodes what is left and drains the encoder (before the trailer).
    bool finish(std::string& error);
    void release();

private:
    bool convert(const uint8_t* const* input, int count, std::string& error);
    bool encodeFrames(bool all, std::string& error);
    bool drain(bool flushing, std::string& error);

    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    CodecContextPtr codec;
    FramePtr frame;
    PacketPtr packet;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    AudioFormat input;
    int frameSize = 0;
    bool delayRecorded = false; // the container keeps the priming as codec delay
    int64_t given = 0;   // samples given, at the input's rate
    int64_t queued = 0;  // samples put into the FIFO, at the codec's rate
    int64_t nextPts = 0; // samples encoded, at the codec's rate
};

} // namespace render
