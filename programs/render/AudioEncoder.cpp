/*
 * Encodes a render's sound as one stream of an FFmpeg container. open picks a rate and sample
 * format the encoder takes, then adds the stream, a resampler from planar float input and a sample
 * FIFO. Each write converts a block into the FIFO and encodes every full frame. finish flushes the
 * resampler, trims or pads the FIFO to exactly the given length at the codec's rate, encodes the
 * short remainder and drains the encoder. The given, queued and nextPts counters carry across
 * calls, which must run open, write as often as needed, then finish before the container's
 * trailer. release, also run by open and the destructor, frees it all.
 */
#include "programs/render/AudioEncoder.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

namespace render {

namespace {

// The input's rate where the encoder takes it, else 48 kHz (Opus's own), else
// the encoder's first.
int pickRate(const AVCodec* encoder, int wanted)
{
    // A null list means the encoder takes any rate, so the input's rate is kept. For example,
    // 44100 Hz input stays at 44100 with an encoder that lists it, and becomes 48000 with one that
    // lists 48000 but not 44100.
    const int* rates = encoder->supported_samplerates;
    if (!rates)
        return wanted;
    for (const int* r = rates; *r; ++r)
        if (*r == wanted)
            return wanted;
    for (const int* r = rates; *r; ++r)
        if (*r == 48000)
            return 48000;
    return rates[0];
}

// Float where the encoder takes it (no rounding on the way), else its first.
AVSampleFormat pickFormat(const AVCodec* encoder)
{
    // A null list gives planar float, the same format the resampler is fed.
    const AVSampleFormat* formats = encoder->sample_fmts;
    if (!formats)
        return AV_SAMPLE_FMT_FLTP;
    for (const AVSampleFormat* f = formats; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_FLTP || *f == AV_SAMPLE_FMT_FLT)
            return *f;
    return formats[0];
}

// The file's name as given, without the "file:" it is opened with.
std::string fileOf(const AVFormatContext* format)
{
    const std::string url = format && format->url ? format->url : "the output";
    // "file:out.mp4" gives "out.mp4"; a url without the prefix is returned unchanged.
    return url.compare(0, 5, "file:") == 0 ? url.substr(5) : url;
}

} // namespace

AudioEncoder::AudioEncoder() = default;
AudioEncoder::~AudioEncoder() { release(); }

bool AudioEncoder::open(AVFormatContext* container, const char* encoderName, const AudioFormat& in,
                        std::string& error)
{
    // Releasing first lets open be called again on the same object.
    release();
    format = container;
    input = in;
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
    if (!encoder) {
        error = std::string("this FFmpeg has no ") + encoderName + " encoder for the sound of " + fileOf(format) +
                " (--no-audio leaves the sound out)";
        return false;
    }
    stream = avformat_new_stream(format, nullptr);
    codec.reset(avcodec_alloc_context3(encoder));
    frame.reset(av_frame_alloc());
    packet.reset(av_packet_alloc());
    if (!stream || !codec || !frame || !packet) {
        error = "out of memory";
        return false;
    }
    AVCodecContext* c = codec.get();
    c->sample_rate = pickRate(encoder, input.sampleRate);
    c->sample_fmt = pickFormat(encoder);
    av_channel_layout_default(&c->ch_layout, input.channels);
    // One tick per sample, so pts values count samples.
    c->time_base = AVRational{1, c->sample_rate};
    // Transparent for speech and music at a modest size; PCM has no rate.
    if (!(encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || std::strcmp(encoderName, "libopus") == 0)
        c->bit_rate = 96000 * input.channels;
    // Containers that want global headers get the codec setup as extradata in the stream
    // parameters rather than in-band.
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int code = avcodec_open2(c, encoder, nullptr);
    if (code < 0) {
        error = std::string("cannot start the ") + encoderName + " encoder for the sound of " + fileOf(format) + ": " +
                avErrorText(code);
        return false;
    }
    // This comes after avcodec_open2 because opening fills frame_size, extradata and
    // initial_padding, which the stream and later code use.
    avcodec_parameters_from_context(stream->codecpar, c);
    stream->time_base = c->time_base;
    // For webm and matroska, drain shifts each packet's timestamps by the priming.
    delayRecorded = std::strcmp(format->oformat->name, "webm") == 0 || std::strcmp(format->oformat->name, "matroska") == 0;
    // Variable-frame encoders, or ones that leave frame_size at 0, get 1024-sample frames.
    frameSize = c->frame_size > 0 && !(encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) ? c->frame_size : 1024;

    AVChannelLayout layout;
    av_channel_layout_default(&layout, input.channels);
    // The input is always planar float at the input rate, converted here to the codec's layout,
    // format and rate.
    code = swr_alloc_set_opts2(&resampler, &c->ch_layout, c->sample_fmt, c->sample_rate, &layout, AV_SAMPLE_FMT_FLTP,
                               input.sampleRate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (code < 0 || swr_init(resampler) < 0) {
        error = "cannot convert the sound for " + fileOf(format);
        return false;
    }
    // Starts with room for two frames; av_audio_fifo_write grows it as needed.
    fifo = av_audio_fifo_alloc(c->sample_fmt, input.channels, frameSize * 2);
    if (!fifo) {
        error = "out of memory";
        return false;
    }
    return true;
}

bool AudioEncoder::convert(const uint8_t* const* samples, int count, std::string& error)
{
    // An upper bound on output for count new samples plus whatever the resampler still holds; with
    // count 0 it is only the held part.
    const int room = swr_get_out_samples(resampler, count);
    if (room < 0) {
        error = "cannot convert the sound for " + fileOf(format);
        return false;
    }
    uint8_t** converted = nullptr;
    // At least one sample is allocated, even when room is 0.
    if (av_samples_alloc_array_and_samples(&converted, nullptr, input.channels, std::max(room, 1), codec->sample_fmt,
                                           0) < 0) {
        error = "out of memory";
        return false;
    }
    // With null samples and count 0, as finish calls it, swr_convert flushes what the resampler
    // holds.
    const int made = swr_convert(resampler, converted, room, const_cast<const uint8_t**>(samples), count);
    bool ok = made >= 0;
    if (ok && made > 0)
        ok = av_audio_fifo_write(fifo, reinterpret_cast<void**>(converted), made) == made;
    // converted[0] is the single buffer behind all planes; it is freed before the pointer array.
    av_freep(&converted[0]);
    av_freep(&converted);
    if (!ok) {
        error = "cannot convert the sound for " + fileOf(format);
        return false;
    }
    // queued counts at the codec's rate and is what finish compares against the rescaled given.
    queued += made;
    return true;
}

bool AudioEncoder::write(const AudioBlock& block, std::string& error)
{
    if (!codec || block.samples() == 0)
        return true;
    // Only two plane slots exist, so the input is taken to have at most two channels.
    const uint8_t* planes[2] = {};
    for (int c = 0; c < input.channels; ++c)
        planes[c] = reinterpret_cast<const uint8_t*>(block.channels[static_cast<size_t>(c)].data());
    // given counts input-rate samples before conversion; finish rescales it to the codec's rate.
    given += static_cast<int64_t>(block.samples());
    return convert(planes, static_cast<int>(block.samples()), error) && encodeFrames(false, error);
}

// Full frames from the FIFO; with `all` the rest too, the last frame short.
bool AudioEncoder::encodeFrames(bool all, std::string& error)
{
    // Without all, a remainder shorter than frameSize waits for the next write. With all, 2500
    // queued samples and frameSize 1024 give frames of 1024, 1024 and 452.
    while (av_audio_fifo_size(fifo) >= frameSize || (all && av_audio_fifo_size(fifo) > 0)) {
        const int count = std::min(av_audio_fifo_size(fifo), frameSize);
        // Unref drops the previous frame's buffers, so av_frame_get_buffer allocates new ones
        // rather than writing into buffers the encoder may still hold.
        av_frame_unref(frame.get());
        frame->nb_samples = count;
        frame->format = codec->sample_fmt;
        frame->sample_rate = codec->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
        int code = av_frame_get_buffer(frame.get(), 0);
        if (code < 0 || av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), count) != count) {
            error = "cannot encode the sound of " + fileOf(format);
            return false;
        }
        frame->pts = nextPts;
        nextPts += count;
        if ((code = avcodec_send_frame(codec.get(), frame.get())) < 0) {
            error = "cannot encode the sound of " + fileOf(format) + ": " + avErrorText(code);
            return false;
        }
        // Packets are collected after every frame so the encoder's output does not pile up between
        // sends.
        if (!drain(false, error))
            return false;
    }
    return true;
}

bool AudioEncoder::drain(bool flushing, std::string& error)
{
    for (;;) {
        int code = avcodec_receive_packet(codec.get(), packet.get());
        // EAGAIN means the encoder wants more input, which is fine while encoding but a failure
        // while flushing, where only EOF ends the loop.
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return !(code == AVERROR(EAGAIN) && flushing);
        if (code < 0) {
            error = "cannot encode the sound of " + fileOf(format) + ": " + avErrorText(code);
            return false;
        }
        // Matroska records the encoder's priming as the track's codec delay,
        // which readers take off every timestamp, so its packets are stamped
        // as if the priming were not there; MP4 and MOV take the negative
        // start as it is (an edit list skips it).
        if (delayRecorded) {
            if (packet->pts != AV_NOPTS_VALUE)
                packet->pts += codec->initial_padding;
            if (packet->dts != AV_NOPTS_VALUE)
                packet->dts += codec->initial_padding;
        }
        // Converts from the codec's 1/rate base to the stream's base, which the muxer may change
        // when it writes the header.
        av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if ((code = av_interleaved_write_frame(format, packet.get())) < 0) {
            error = "cannot write " + fileOf(format) + ": " + avErrorText(code);
            return false;
        }
    }
}

bool AudioEncoder::finish(std::string& error)
{
    if (!codec)
        return true;
    // What the resampler still holds, then exactly the length given: its
    // filter may add or owe a few samples at the end.
    if (!convert(nullptr, 0, error))
        return false;
    // For example, 44100 samples given at 44100 Hz, with a 48000 Hz codec, means 48000 are wanted.
    const int64_t wanted = av_rescale_rnd(given, codec->sample_rate, input.sampleRate, AV_ROUND_NEAR_INF);
    if (queued > wanted) {
        // The excess is cut from the end of what the FIFO holds. If the excess is more than the
        // FIFO holds, everything in it is dropped.
        const int64_t keep = std::max<int64_t>(av_audio_fifo_size(fifo) - (queued - wanted), 0);
        if (keep < av_audio_fifo_size(fifo)) {
            // The FIFO drops only from its front: read it all, put back what is kept.
            const int size = av_audio_fifo_size(fifo);
            uint8_t** all = nullptr;
            if (av_samples_alloc_array_and_samples(&all, nullptr, input.channels, size, codec->sample_fmt, 0) < 0) {
                error = "out of memory";
                return false;
            }
            av_audio_fifo_read(fifo, reinterpret_cast<void**>(all), size);
            av_audio_fifo_reset(fifo);
            av_audio_fifo_write(fifo, reinterpret_cast<void**>(all), static_cast<int>(keep));
            av_freep(&all[0]);
            av_freep(&all);
        }
    } else if (queued < wanted) {
        // The shortfall is appended as silence: 47990 queued of 48000 wanted adds 10 samples.
        const int missing = static_cast<int>(wanted - queued);
        uint8_t** silence = nullptr;
        if (av_samples_alloc_array_and_samples(&silence, nullptr, input.channels, missing, codec->sample_fmt, 0) < 0) {
            error = "out of memory";
            return false;
        }
        av_samples_set_silence(silence, 0, missing, input.channels, codec->sample_fmt);
        av_audio_fifo_write(fifo, reinterpret_cast<void**>(silence), missing);
        av_freep(&silence[0]);
        av_freep(&silence);
    }
    if (!encodeFrames(true, error))
        return false;
    // A null frame puts the encoder into draining, and drain(true) then reads packets until EOF.
    const int code = avcodec_send_frame(codec.get(), nullptr);
    if (code < 0) {
        error = "cannot finish the sound of " + fileOf(format) + ": " + avErrorText(code);
        return false;
    }
    return drain(true, error);
}

void AudioEncoder::release()
{
    if (resampler)
        swr_free(&resampler);
    if (fifo)
        av_audio_fifo_free(fifo);
    fifo = nullptr;
    codec.reset();
    frame.reset();
    packet.reset();
    format = nullptr;
    stream = nullptr;
    // Resetting the counters makes a reopened encoder start its timestamps at zero.
    given = queued = nextPts = 0;
}

} // namespace render
