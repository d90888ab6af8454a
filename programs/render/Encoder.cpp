/*
 * Writes rendered pictures, and sound when there is any, into a container file through FFmpeg.
 * open finds the encoder by name, creates the output with a "file:" address, sets size, rate,
 * colour tags and per-encoder tuning, opens the codec, copies its parameters to the stream, opens
 * the sound side when the input has sound and the container names a sound encoder, then opens the
 * file, writes the header and allocates one reusable frame and packet. Callers fill picture(),
 * call writePicture per frame and writeSound per block, and end with close, which flushes the
 * video, finishes the sound and writes the trailer. abandon and the destructor free everything
 * without a trailer, and release resets every field so open can be called again.
 */
#include "programs/render/Encoder.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <cstring>

namespace render {

namespace {

void setOption(AVCodecContext* context, const char* name, const char* value)
{
    // priv_data holds the encoder's own options, where names such as "crf" and "preset" live.
    av_opt_set(context->priv_data, name, value, 0);
}

// Quality and speed per encoder: visually clean files at a modest size,
// fast enough to keep up with rendering on a CPU.
void tune(AVCodecContext* context, const char* encoder)
{
    // An encoder not named here keeps FFmpeg's defaults.
    if (std::strcmp(encoder, "libx264") == 0) {
        setOption(context, "preset", "fast");
        setOption(context, "crf", "18");
    } else if (std::strcmp(encoder, "libvpx-vp9") == 0) {
        // Bit rate 0 leaves quality to crf alone.
        context->bit_rate = 0;
        setOption(context, "crf", "30");
        setOption(context, "deadline", "good");
        setOption(context, "cpu-used", "4");
        setOption(context, "row-mt", "1");
    } else if (std::strcmp(encoder, "prores_ks") == 0) {
        setOption(context, "profile", "4444");
        setOption(context, "vendor", "apl0");
    }
}

} // namespace

Encoder::~Encoder() { release(); }

// AV_PIX_FMT_NONE before open and after release, when there is no codec context.
AVPixelFormat Encoder::pixelFormat() const { return codec ? codec->pix_fmt : AV_PIX_FMT_NONE; }

bool Encoder::open(const std::string& file, const ContainerChoice& container, const CodecChoice& choice, int width,
                   int height, double fps, std::string& error, const AudioFormat& sound)
{
    // Starting from release lets one Encoder be opened again after a close or a failed open.
    release();
    path = file;
    const AVCodec* encoder = avcodec_find_encoder_by_name(choice.encoder);
    if (!encoder) {
        error = std::string("unknown codec: this FFmpeg has no ") + choice.encoder + " encoder for " + choice.name;
        return false;
    }
    // Always as a file (MP4's index is moved by opening it again by this
    // name): FFmpeg would take "C:\\clips\\a.mov" or "take:2.mp4" for a
    // protocol's address.
    int code = avformat_alloc_output_context2(&format, nullptr, container.format, ("file:" + file).c_str());
    if (code < 0 || !format) {
        error = std::string("unknown container: this FFmpeg cannot write ") + container.format;
        return false;
    }
    stream = avformat_new_stream(format, nullptr);
    codec.reset(avcodec_alloc_context3(encoder));
    if (!stream || !codec) {
        error = "out of memory";
        return false;
    }
    const AVRational rate = rationalRate(fps);
    AVCodecContext* c = codec.get();
    c->width = width;
    c->height = height;
    c->pix_fmt = av_get_pix_fmt(choice.pixelFormat);
    // The time base is the inverse rate, so pts steps by 1 per frame; a rate of 24/1 gives a time
    // base of 1/24.
    c->time_base = av_inv_q(rate);
    c->framerate = rate;
    c->sample_aspect_ratio = AVRational{1, 1};
    // Picked by name: "yuv420p" is tagged, "rgba" is not.
    const bool yuv = std::strncmp(choice.pixelFormat, "yuv", 3) == 0;
    if (yuv) {
        // Tagged, so players convert back with the matrix we encoded with.
        c->color_range = AVCOL_RANGE_MPEG;
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
    }
    tune(c, choice.encoder);
    // Containers that want codec headers up front get them in the codec's extradata.
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((code = avcodec_open2(c, encoder, nullptr)) < 0) {
        error = std::string("cannot start the ") + choice.encoder + " encoder: " + avErrorText(code);
        return false;
    }
    // Copied after avcodec_open2 so what opening produced reaches the stream.
    avcodec_parameters_from_context(stream->codecpar, c);
    stream->time_base = c->time_base;
    stream->avg_frame_rate = rate;
    // The alpha_mode tag is added only for choices with alpha written to WebM.
    if (choice.alpha && std::strcmp(container.format, "webm") == 0)
        av_dict_set(&stream->metadata, "alpha_mode", "1", 0);
    // The sound stream has to exist before the header is written below.
    if (sound.present() && container.soundEncoder && !audio.open(format, container.soundEncoder, sound, error))
        return false;
    // format->url is the "file:" address given above.
    if ((code = avio_open(&format->pb, format->url, AVIO_FLAG_WRITE)) < 0) {
        error = "cannot write " + file + ": " + avErrorText(code);
        return false;
    }
    AVDictionary* options = nullptr;
    // The index at the front, so the file plays while it downloads.
    if (std::strcmp(container.format, "mp4") == 0)
        av_dict_set(&options, "movflags", "+faststart", 0);
    code = avformat_write_header(format, &options);
    av_dict_free(&options);
    if (code < 0) {
        error = "cannot start " + file + ": " + avErrorText(code);
        return false;
    }
    // close needs this to know a header was written and a trailer is due.
    headerWritten = true;
    frame.reset(av_frame_alloc());
    packet.reset(av_packet_alloc());
    if (!frame || !packet) {
        error = "out of memory";
        return false;
    }
    // Format, size and colour tags are set before av_frame_get_buffer, which sizes the planes from
    // them; alignment 0 lets FFmpeg choose.
    frame->format = c->pix_fmt;
    frame->width = width;
    frame->height = height;
    if (yuv) {
        frame->color_range = c->color_range;
        frame->colorspace = c->colorspace;
        frame->color_primaries = c->color_primaries;
        frame->color_trc = c->color_trc;
    }
    if ((code = av_frame_get_buffer(frame.get(), 0)) < 0) {
        error = "cannot allocate a picture: " + avErrorText(code);
        return false;
    }
    return true;
}

AVFrame* Encoder::picture()
{
    // The encoder may still hold the last picture's buffers.
    if (frame && av_frame_make_writable(frame.get()) < 0)
        return nullptr;
    return frame.get();
}

bool Encoder::writePicture(std::string& error)
{
    // Frames are numbered 0, 1, 2 … in the codec's 1/rate time base.
    frame->pts = nextPts++;
    const int code = avcodec_send_frame(codec.get(), frame.get());
    if (code < 0) {
        error = "cannot encode " + path + ": " + avErrorText(code);
        return false;
    }
    // Outside a flush, EAGAIN from the encoder only means it wants more pictures.
    return drain(false, error);
}

bool Encoder::writeSound(const AudioBlock& block, std::string& error) { return audio.write(block, error); }

bool Encoder::drain(bool flushing, std::string& error)
{
    for (;;) {
        int code = avcodec_receive_packet(codec.get(), packet.get());
        // EOF ends the drain successfully; EAGAIN is success while writing but failure while
        // flushing, since a flushed encoder should end in EOF.
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return !(code == AVERROR(EAGAIN) && flushing);
        if (code < 0) {
            error = "cannot encode " + path + ": " + avErrorText(code);
            return false;
        }
        // The muxer may have changed the stream's time base when writing the header, so timestamps
        // are converted.
        av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        code = av_interleaved_write_frame(format, packet.get());
        if (code < 0) {
            error = "cannot write " + path + ": " + avErrorText(code);
            return false;
        }
    }
}

bool Encoder::close(std::string& error)
{
    // Closing before a successful open, or closing twice, fails here.
    if (!format || !headerWritten) {
        error = "nothing to close";
        return false;
    }
    // A null frame puts the encoder into flush mode, so drain then collects the last packets.
    int code = avcodec_send_frame(codec.get(), nullptr);
    if (code < 0 || !drain(true, error)) {
        // drain fills `error` itself; otherwise the failure came from avcodec_send_frame's code.
        if (error.empty())
            error = "cannot finish " + path + ": " + avErrorText(code);
        return false;
    }
    // The sound is finished after the video is flushed and before the trailer.
    if (!audio.finish(error))
        return false;
    if ((code = av_write_trailer(format)) < 0) {
        error = "cannot finish " + path + ": " + avErrorText(code);
        return false;
    }
    headerWritten = false;
    // avio_closep nulls pb, so the release below does not close the file again.
    if ((code = avio_closep(&format->pb)) < 0) {
        error = "cannot close " + path + ": " + avErrorText(code);
        return false;
    }
    release();
    return true;
}

void Encoder::abandon() { release(); }

void Encoder::release()
{
    audio.release();
    if (format) {
        // pb is set only once avio_open has succeeded.
        if (format->pb)
            avio_closep(&format->pb);
        avformat_free_context(format);
    }
    format = nullptr;
    stream = nullptr;
    headerWritten = false;
    codec.reset();
    frame.reset();
    packet.reset();
    // The next open numbers its frames from 0 again.
    nextPts = 0;
}

} // namespace render
