#pragma once
// One video stream encoded with FFmpeg into a container file, with a sound
// stream beside it where the container carries one and the input has sound:
// the part the video and GIF outputs share. Frames arrive top row first in
// the encoder's input picture, which the caller fills.

#include "programs/render/AudioEncoder.h"
#include "programs/render/FFmpeg.h"
#include "programs/render/OutputTarget.h"

#include <string>

namespace render {

class Encoder {
public:
    Encoder() = default;
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    ~Encoder();

    // Opens `file` (the partial name) for `codec` in `container` at the given
    // size and rate. A failed open says whether the codec or the place to
    // write was the problem. `sound` present adds the container's sound
    // stream (none for a container without one).
    bool open(const std::string& file, const ContainerChoice& container, const CodecChoice& codec, int width,
              int height, double fps, std::string& error, const AudioFormat& sound = AudioFormat());
    // The picture the next frame is written into (writable, encoder's format).
    AVFrame* picture();
    // Encodes `picture()` as the next frame.
    bool writePicture(std::string& error);
    // The sound that follows what was written before (nothing without a
    // sound stream).
    bool writeSound(const AudioBlock& block, std::string& error);
    bool hasSound() const { return audio.isOpen(); }
    // Drains the encoder and writes the container's trailer; the file is complete.
    bool close(std::string& error);
    // Closes the file without completing it.
    void abandon();

    AVPixelFormat pixelFormat() const;

private:
    bool drain(bool flushing, std::string& error);
    void release();

    std::string path;
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    CodecContextPtr codec;
    FramePtr frame;
    PacketPtr packet;
    AudioEncoder audio;
    int64_t nextPts = 0;
    bool headerWritten = false;
};

} // namespace render
