#include "programs/render/FFmpeg.h"
#include "programs/render/FrameSource.h"
#include "programs/render/PixelOps.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace render {

namespace {

struct InputFree {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};

// Matrix of a decoded frame's YUV: as tagged, else what players assume
// (BT.601 below 720 lines, BT.709 from there).
int swsColourspace(const AVFrame& frame)
{
    switch (frame.colorspace) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    default: return frame.height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

// Decodes a video stream frame by frame. A frame is shown from its time
// until the next one's; the clip ends one frame duration after the last.
// Quarter turns clockwise that show the stream upright, from the display
// matrix the container records (0 when there is none or it is not a turn by
// a multiple of 90 degrees).
int clockwiseQuarterTurns(const AVStream* stream)
{
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return 0;
    // The matrix turns counter-clockwise by the angle it reports.
    const double degrees = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (!std::isfinite(degrees))
        return 0;
    const long quarters = std::lround(degrees / 90.0);
    if (std::fabs(degrees - 90.0 * static_cast<double>(quarters)) > 1.0)
        return 0;
    return static_cast<int>(((quarters % 4) + 4) % 4);
}

// `image` (rows top-down) turned clockwise by `quarterTurns` quarter turns.
hostkit::RGBAImage turnClockwise(const hostkit::RGBAImage& image, int quarterTurns)
{
    if (quarterTurns == 0)
        return image;
    const int width = image.width, height = image.height;
    hostkit::RGBAImage turned(quarterTurns % 2 ? height : width, quarterTurns % 2 ? width : height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int tx = x, ty = y;
            if (quarterTurns == 1) {
                tx = height - 1 - y;
                ty = x;
            } else if (quarterTurns == 2) {
                tx = width - 1 - x;
                ty = height - 1 - y;
            } else {
                tx = y;
                ty = width - 1 - x;
            }
            std::memcpy(&turned.pixels[(static_cast<size_t>(ty) * turned.width + tx) * 4],
                        &image.pixels[(static_cast<size_t>(y) * width + x) * 4], 4);
        }
    return turned;
}

class VideoSource : public FrameSource {
public:
    bool open(const std::string& file, std::string& error)
    {
        path = file;
        AVFormatContext* raw = nullptr;
        int code = avformat_open_input(&raw, file.c_str(), nullptr, nullptr);
        if (code < 0) {
            error = code == AVERROR_INVALIDDATA
                        ? "unknown container: " + file + " is not a video or image file FFmpeg can read"
                        : "cannot read the input " + file + ": " + avErrorText(code);
            return false;
        }
        format.reset(raw);
        if ((code = avformat_find_stream_info(raw, nullptr)) < 0) {
            error = "cannot read the input " + file + ": " + avErrorText(code);
            return false;
        }
        streamIndex = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (streamIndex < 0) {
            error = "the input " + file + " holds no video";
            return false;
        }
        stream = raw->streams[streamIndex];
        const AVCodecParameters* parameters = stream->codecpar;
        // FFmpeg's own VP9 decoder drops the alpha WebM keeps beside the
        // picture; libvpx's decodes it.
        const AVDictionaryEntry* alphaMode = av_dict_get(stream->metadata, "alpha_mode", nullptr, 0);
        const AVCodec* decoder = nullptr;
        if (parameters->codec_id == AV_CODEC_ID_VP9 && alphaMode && std::strcmp(alphaMode->value, "1") == 0)
            decoder = avcodec_find_decoder_by_name("libvpx-vp9");
        if (!decoder)
            decoder = avcodec_find_decoder(parameters->codec_id);
        if (!decoder) {
            const char* name = avcodec_get_name(parameters->codec_id);
            error = std::string("unknown codec: FFmpeg cannot decode the ") + (name ? name : "unknown") +
                    " video in " + file;
            return false;
        }
        codec.reset(avcodec_alloc_context3(decoder));
        if (!codec || avcodec_parameters_to_context(codec.get(), parameters) < 0 ||
            (code = avcodec_open2(codec.get(), decoder, nullptr)) < 0) {
            error = "unknown codec: cannot open the " + std::string(decoder->name) + " decoder for " + file;
            return false;
        }
        const AVRational guessed = av_guess_frame_rate(raw, stream, nullptr);
        fps = guessed.num > 0 && guessed.den > 0 ? av_q2d(guessed) : 0.0;
        if (!(fps > 0.0 && fps <= 1000.0))
            fps = 24.0;
        if (stream->nb_frames > 0)
            frames = static_cast<int>(stream->nb_frames);
        else if (stream->duration > 0)
            frames = static_cast<int>(std::lround(stream->duration * av_q2d(stream->time_base) * fps));
        else if (raw->duration > 0)
            frames = static_cast<int>(std::lround(raw->duration / static_cast<double>(AV_TIME_BASE) * fps));
        packet.reset(av_packet_alloc());
        decoded.reset(av_frame_alloc());
        // The first picture gives the true size and pixel format (and so
        // whether there is alpha).
        if (!decodeNext(error))
            return false;
        if (!pending) {
            error = "the input " + file + " holds no picture";
            return false;
        }
        storedWidth = decoded->width;
        storedHeight = decoded->height;
        // Players show a clip upright and at its display aspect; the effect
        // works on such pictures too (drips run down the screen), so the
        // stored picture is stretched to square pixels and turned by the
        // rotation the container records (phones record portrait so).
        const AVRational sar = av_guess_sample_aspect_ratio(raw, stream, decoded.get());
        squareWidth = storedWidth;
        if (sar.num > 0 && sar.den > 0 && sar.num != sar.den) {
            const double scaled = storedWidth * av_q2d(sar);
            if (scaled >= 1.0 && scaled <= 16384.0)
                squareWidth = std::max(1, static_cast<int>(std::lround(scaled)));
        }
        quarterTurns = clockwiseQuarterTurns(stream);
        w = quarterTurns % 2 ? storedHeight : squareWidth;
        h = quarterTurns % 2 ? squareWidth : storedHeight;
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(decoded->format));
        alpha = descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA);
        // A single picture (JPEG, TIFF ...) is held for the whole clip.
        const std::string demuxer = raw->iformat->name;
        still = demuxer == "image2" || (demuxer.size() > 5 && demuxer.compare(demuxer.size() - 5, 5, "_pipe") == 0);
        return true;
    }

    std::string describe() const override { return path; }
    std::vector<std::string> files() const override { return {path}; }
    int width() const override { return w; }
    int height() const override { return h; }
    double frameRate() const override { return still ? 0.0 : fps; }
    int frameCount() const override { return still ? 0 : frames; }
    bool hasAlpha() const override { return alpha; }
    std::string soundFile() const override { return still ? std::string() : path; }
    double timeOrigin() const override
    {
        if (firstPts != AV_NOPTS_VALUE)
            return firstPts * av_q2d(stream->time_base);
        return stream->start_time != AV_NOPTS_VALUE ? stream->start_time * av_q2d(stream->time_base) : 0.0;
    }

    bool frameAt(double seconds, hostkit::RGBAImage& image, std::string& error) override
    {
        // Take every decoded picture due by `seconds`; the last one shows.
        const double slack = 0.25 / fps;
        while (pending && pendingSeconds <= seconds + slack) {
            if (!convert(error))
                return false;
            shownUntil = pendingSeconds + frameDuration();
            if (!decodeNext(error))
                return false;
        }
        if (shownImage.empty() || (!still && !pending && seconds + slack >= shownUntil))
            return false;
        image = shownImage;
        return true;
    }

private:
    double frameDuration() const
    {
#if LIBAVUTIL_VERSION_MAJOR >= 58
        const int64_t ticks = decoded->duration;
#else
        const int64_t ticks = decoded->pkt_duration;
#endif
        const double duration = ticks > 0 ? ticks * av_q2d(stream->time_base) : 0.0;
        return duration > 0.0 ? duration : 1.0 / fps;
    }

    // Puts the next decoded picture in `decoded`; `pending` false at the end.
    bool decodeNext(std::string& error)
    {
        pending = false;
        switch (render::decodeNext({format.get(), codec.get(), packet.get(), streamIndex, flushed}, decoded.get(), path,
                                   error)) {
        case DecodeStep::failed:
            return false;
        case DecodeStep::end:
            return true;
        case DecodeStep::frame:
            break;
        }
        const int64_t pts = decoded->best_effort_timestamp;
        if (pts != AV_NOPTS_VALUE) {
            if (firstPts == AV_NOPTS_VALUE)
                firstPts = pts;
            pendingSeconds = (pts - firstPts) * av_q2d(stream->time_base);
        } else {
            pendingSeconds = decodedCount / fps;
        }
        ++decodedCount;
        pending = true;
        return true;
    }

    // The pending picture as RGBA8, rows bottom-up.
    bool convert(std::string& error)
    {
        const AVFrame& frame = *decoded;
        if (frame.width != storedWidth || frame.height != storedHeight) {
            error = "the picture size of " + path + " changes inside the clip";
            return false;
        }
        SwsContext* context = sws_getCachedContext(scaler.release(), storedWidth, storedHeight,
                                                   static_cast<AVPixelFormat>(frame.format), squareWidth, storedHeight,
                                                   AV_PIX_FMT_RGBA,
                                                   SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                                   nullptr, nullptr);
        scaler.reset(context);
        if (!context) {
            error = "cannot convert the pictures of " + path + " to RGBA";
            return false;
        }
        const int full = frame.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
        const int* matrix = sws_getCoefficients(swsColourspace(frame));
        sws_setColorspaceDetails(context, matrix, full, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        hostkit::RGBAImage square(squareWidth, storedHeight);
        uint8_t* target[4] = {square.pixels.data(), nullptr, nullptr, nullptr};
        const int stride[4] = {squareWidth * 4, 0, 0, 0};
        sws_scale(context, frame.data, frame.linesize, 0, storedHeight, target, stride);
        shownImage = turnClockwise(square, quarterTurns);
        flipRows(shownImage);
        return true;
    }

    std::string path;
    std::unique_ptr<AVFormatContext, InputFree> format;
    AVStream* stream = nullptr;
    int streamIndex = -1;
    CodecContextPtr codec;
    PacketPtr packet;
    FramePtr decoded;
    SwsPtr scaler;
    bool pending = false;
    bool flushed = false;
    double pendingSeconds = 0.0;
    int64_t firstPts = AV_NOPTS_VALUE;
    int decodedCount = 0;
    double shownUntil = 0.0;
    hostkit::RGBAImage shownImage;
    int storedWidth = 0;
    int storedHeight = 0;
    int squareWidth = 0;  // the stored width at square pixels
    int quarterTurns = 0; // clockwise, to show the picture upright
    int w = 0;            // the picture as shown: square pixels, upright
    int h = 0;
    double fps = 24.0;
    int frames = 0;
    bool alpha = false;
    bool still = false;
};

} // namespace

std::unique_ptr<FrameSource> openVideoSource(const std::string& path, std::string& error)
{
    auto source = std::make_unique<VideoSource>();
    if (!source->open(path, error))
        return nullptr;
    return source;
}

} // namespace render
