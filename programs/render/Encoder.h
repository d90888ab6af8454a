#pragma once
// One video stream encoded with FFmpeg into a container file: the part the
// video and GIF outputs share. Frames arrive top row first in the encoder's
// input picture, which the caller fills.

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
    // write was the problem.
    bool open(const std::string& file, const ContainerChoice& container, const CodecChoice& codec, int width,
              int height, double fps, std::string& error);
    // The picture the next frame is written into (writable, encoder's format).
    AVFrame* picture();
    // Encodes `picture()` as the next frame.
    bool writePicture(std::string& error);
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
    int64_t nextPts = 0;
    bool headerWritten = false;
};

} // namespace render
