/*
 * Wraps FFmpeg for three jobs: turning an error code into text, pulling one decoded frame from a
 * file by alternating avcodec_receive_frame with av_read_frame, and scaling RGBA pictures through
 * swscale. It also sets the log level and converts a frame rate to a fraction.
 */
#include "programs/render/FFmpeg.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace render {

std::string avErrorText(int code)
{
    // The buffer is zero-filled, so the returned text ends within it whatever av_strerror writes.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

DecodeStep decodeNext(const StreamDecoder& decoder, AVFrame* frame, const std::string& what, std::string& error)
{
    for (;;) {
        int code = avcodec_receive_frame(decoder.codec, frame);
        if (code >= 0)
            return DecodeStep::frame;
        if (code == AVERROR_EOF)
            return DecodeStep::end;
        // Only EAGAIN, which means the decoder wants input, goes on to reading a packet.
        if (code != AVERROR(EAGAIN)) {
            error = "cannot decode " + what + ": " + avErrorText(code);
            return DecodeStep::failed;
        }
        // After the end-of-file flush no more input can follow, so a further EAGAIN counts as the
        // end.
        if (decoder.flushed)
            return DecodeStep::end;
        code = av_read_frame(decoder.format, decoder.packet);
        if (code == AVERROR_EOF) {
            // A null packet puts the decoder into draining, and the loop goes back to receive the
            // frames it still holds.
            avcodec_send_packet(decoder.codec, nullptr);
            decoder.flushed = true;
            continue;
        }
        if (code < 0) {
            error = "cannot read " + what + ": " + avErrorText(code);
            return DecodeStep::failed;
        }
        // Packets of other streams are not sent, so code keeps the read's non-negative result.
        // Every packet is unreferenced, so the one scratch packet can be reused.
        if (decoder.packet->stream_index == decoder.streamIndex)
            code = avcodec_send_packet(decoder.codec, decoder.packet);
        av_packet_unref(decoder.packet);
        // A damaged packet is skipped as players skip it: the next frame is
        // placed by its own timestamp.
        if (code < 0 && code != AVERROR(EAGAIN) && code != AVERROR_INVALIDDATA) {
            error = "cannot decode " + what + ": " + avErrorText(code);
            return DecodeStep::failed;
        }
    }
}

void quietFFmpegLog() { av_log_set_level(AV_LOG_ERROR); }

// The fraction's terms stay within 1001000; for example, 24 fps becomes 24/1.
AVRational rationalRate(double fps) { return av_d2q(fps, 1001000); }

hostkit::RGBAImage resized(const hostkit::RGBAImage& image, int width, int height)
{
    if (image.width == width && image.height == height)
        return image;
    hostkit::RGBAImage out(width, height);
    // Area filtering is used only when neither side grows; a picture made wider but shorter is
    // scaled bilinearly.
    const bool shrinking = width <= image.width && height <= image.height;
    SwsPtr scaler(sws_getContext(image.width, image.height, AV_PIX_FMT_RGBA, width, height, AV_PIX_FMT_RGBA,
                                 shrinking ? SWS_AREA : SWS_BILINEAR, nullptr, nullptr, nullptr));
    // When swscale cannot make a context, the new-sized image is returned without scaled content.
    if (!scaler)
        return out;
    const uint8_t* source[4] = {image.pixels.data(), nullptr, nullptr, nullptr};
    const int sourceStride[4] = {image.width * 4, 0, 0, 0};
    uint8_t* target[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
    const int targetStride[4] = {width * 4, 0, 0, 0};
    sws_scale(scaler.get(), source, sourceStride, 0, image.height, target, targetStride);
    return out;
}

} // namespace render
