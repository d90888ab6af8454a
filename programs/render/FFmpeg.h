#pragma once
// Small helpers around FFmpeg's C API: owners that free its objects, the
// text of an error code, and RGBA conversion with swscale.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "programs/kit/Image.h"

#include <memory>
#include <string>

namespace render {

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;

std::string avErrorText(int code);

// One stream of a file through its decoder, as both the pictures and the
// sound are read.
struct StreamDecoder {
    AVFormatContext* format;
    AVCodecContext* codec;
    AVPacket* packet; // scratch
    int streamIndex;
    bool& flushed; // the file has no more packets and the decoder was told
};
enum class DecodeStep { frame, end, failed };
// Receives the stream's next frame into `frame`, reading packets (and
// skipping other streams' and damaged ones, as players do) while the decoder
// asks for more. `what` names the stream in the error set on failed.
DecodeStep decodeNext(const StreamDecoder& decoder, AVFrame* frame, const std::string& what, std::string& error);

// Quiet FFmpeg's own logging down to real errors; vesk-render reports
// failures itself.
void quietFFmpegLog();

// The frame rate as a fraction FFmpeg can use as a time base.
AVRational rationalRate(double fps);

// Resizes a picture (any orientation; rows stay in their order) with
// swscale's area filter when shrinking and bilinear when enlarging (no overshoot, so premultiplied colour stays within alpha).
hostkit::RGBAImage resized(const hostkit::RGBAImage& image, int width, int height);

} // namespace render
