#include "programs/render/AudioTrack.h"

#include "programs/render/FFmpeg.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>

namespace render {

namespace {

struct InputFree {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct ResamplerFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

// Decoding a second before --start settles a decoder that needs the packets
// before a seek point (AAC overlaps each frame with the one before).
constexpr double kSeekMargin = 1.0;

} // namespace

struct AudioTrack::Reader {
    std::string path;
    std::unique_ptr<AVFormatContext, InputFree> format;
    AVStream* stream = nullptr;
    int streamIndex = -1;
    CodecContextPtr codec;
    PacketPtr packet;
    FramePtr decoded;
    std::unique_ptr<SwrContext, ResamplerFree> mixer;
    AVChannelLayout mixedLayout{}; // what the mixer was made for
    int mixedFormat = -1;
    ~Reader() { av_channel_layout_uninit(&mixedLayout); }
    AudioFormat out;
    double begin = 0.0; // file time of the first rendered frame
    bool ended = false; // no more sound in the file
    bool flushed = false;

    // Decoded samples not handed out yet; queue[c][0] is sample number
    // `handed` of the render (at out.sampleRate from its first frame).
    std::vector<std::vector<float>> queue;
    int64_t handed = 0;
    bool placed = false; // a decoded frame has fixed the timing
    // Where the last decoded frame ended on the render's timeline, whether
    // it was queued or dropped (before --start).
    int64_t nextAt = 0;

    int64_t queueEnd() const { return handed + static_cast<int64_t>(queue[0].size()); }

    bool open(std::string& error)
    {
        AVFormatContext* raw = nullptr;
        int code = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
        if (code < 0) {
            error = "cannot read the sound of " + path + ": " + avErrorText(code);
            return false;
        }
        format.reset(raw);
        if ((code = avformat_find_stream_info(raw, nullptr)) < 0) {
            error = "cannot read the sound of " + path + ": " + avErrorText(code);
            return false;
        }
        streamIndex = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (streamIndex < 0)
            return false; // no sound: nothing to say
        stream = raw->streams[streamIndex];
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!decoder) {
            error = std::string("FFmpeg cannot decode the ") + avcodec_get_name(stream->codecpar->codec_id) +
                    " sound of " + path + " (--no-audio leaves it out)";
            return false;
        }
        codec.reset(avcodec_alloc_context3(decoder));
        if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0) {
            error = "out of memory";
            return false;
        }
        // Timestamps of decoded frames in the stream's time base, with the
        // encoder's priming samples already dropped.
        codec->pkt_timebase = stream->time_base;
        if ((code = avcodec_open2(codec.get(), decoder, nullptr)) < 0) {
            error = "cannot open the " + std::string(decoder->name) + " decoder for the sound of " + path + ": " +
                    avErrorText(code);
            return false;
        }
        const int channels = codec->ch_layout.nb_channels;
        if (codec->sample_rate <= 0 || codec->sample_rate > 768000 || channels <= 0) {
            error = "the sound of " + path + " has no usable sample rate or channels (--no-audio leaves it out)";
            return false;
        }
        out.sampleRate = codec->sample_rate;
        out.channels = std::min(channels, 2);
        queue.assign(static_cast<size_t>(out.channels), {});
        packet.reset(av_packet_alloc());
        decoded.reset(av_frame_alloc());
        if (!packet || !decoded) {
            error = "out of memory";
            return false;
        }
        if (begin - kSeekMargin > 0.0) {
            // On the sound's own stream, every packet of which is a seek
            // point; where the file cannot seek it is read from the start.
            const int64_t target = static_cast<int64_t>((begin - kSeekMargin) / av_q2d(stream->time_base));
            if (av_seek_frame(raw, streamIndex, target, AVSEEK_FLAG_BACKWARD) >= 0)
                avcodec_flush_buffers(codec.get());
        }
        return true;
    }

    // The next decoded frame in `decoded`; false at the end or on a failure
    // (`error` set).
    bool decodeNext(std::string& error)
    {
        return render::decodeNext({format.get(), codec.get(), packet.get(), streamIndex, flushed}, decoded.get(),
                                  "the sound of " + path, error) == DecodeStep::frame;
    }

    // The decoded frame as float samples of our layout at the same rate.
    bool mix(std::vector<std::vector<float>>& samples, std::string& error)
    {
        const AVFrame& frame = *decoded;
        if (frame.sample_rate != out.sampleRate) {
            error = "the sample rate of the sound of " + path + " changes inside the clip";
            return false;
        }
        // A stream may change its layout or sample format midway (a
        // broadcast switching from stereo to 5.1): the converter follows.
        if (mixer && (frame.format != mixedFormat || av_channel_layout_compare(&frame.ch_layout, &mixedLayout) != 0))
            mixer.reset();
        if (!mixer) {
            av_channel_layout_uninit(&mixedLayout);
            av_channel_layout_copy(&mixedLayout, &frame.ch_layout);
            mixedFormat = frame.format;
            AVChannelLayout layout;
            av_channel_layout_default(&layout, out.channels);
            SwrContext* raw = nullptr;
            const int code =
                swr_alloc_set_opts2(&raw, &layout, AV_SAMPLE_FMT_FLTP, out.sampleRate, &decoded->ch_layout,
                                    static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
            av_channel_layout_uninit(&layout);
            mixer.reset(raw);
            if (code < 0 || swr_init(raw) < 0) {
                error = "cannot convert the sound of " + path;
                return false;
            }
        }
        samples.assign(static_cast<size_t>(out.channels), std::vector<float>(static_cast<size_t>(frame.nb_samples)));
        uint8_t* targets[2] = {};
        for (int c = 0; c < out.channels; ++c)
            targets[c] = reinterpret_cast<uint8_t*>(samples[static_cast<size_t>(c)].data());
        // Same rate in and out: the converter keeps nothing back.
        const int made = swr_convert(mixer.get(), targets, frame.nb_samples,
                                     const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
        if (made < 0) {
            error = "cannot convert the sound of " + path;
            return false;
        }
        for (auto& channel : samples)
            channel.resize(static_cast<size_t>(made));
        return true;
    }

    // Puts the decoded frame into the queue at the place its timestamp
    // gives. Timestamps are trusted over counting (a gap stays silent), but
    // not to the sample: containers that keep milliseconds would otherwise
    // add or drop a few samples at every frame.
    bool place(std::string& error)
    {
        std::vector<std::vector<float>> samples;
        if (!mix(samples, error))
            return false;
        const int64_t length = samples.empty() ? 0 : static_cast<int64_t>(samples[0].size());
        int64_t at = nextAt;
        const int64_t pts = decoded->best_effort_timestamp;
        if (pts != AV_NOPTS_VALUE) {
            const double seconds = pts * av_q2d(stream->time_base) - begin;
            const int64_t stamped = static_cast<int64_t>(std::llround(seconds * out.sampleRate));
            const int64_t slack = std::max<int64_t>(out.sampleRate / 200, 1); // 5 ms
            if (!placed || std::llabs(stamped - at) > slack)
                at = stamped;
        }
        placed = true;
        nextAt = at + length;
        // Before what is already queued (or handed out): that part is dropped.
        int64_t skip = std::max<int64_t>(queueEnd() - at, 0);
        if (skip >= length)
            return true;
        // After it: silence fills the gap.
        const int64_t gap = std::max<int64_t>(at - queueEnd(), 0);
        for (size_t c = 0; c < queue.size(); ++c) {
            queue[c].insert(queue[c].end(), static_cast<size_t>(gap), 0.0f);
            queue[c].insert(queue[c].end(), samples[c].begin() + skip, samples[c].end());
        }
        return true;
    }
};

AudioTrack::AudioTrack() = default;
AudioTrack::~AudioTrack() = default;

bool AudioTrack::open(const std::string& file, double origin, double start, std::string& error)
{
    error.clear();
    reader = std::make_unique<Reader>();
    reader->path = file;
    reader->begin = origin + start;
    if (!reader->open(error)) {
        reader.reset();
        return false;
    }
    return true;
}

const AudioFormat& AudioTrack::format() const
{
    static const AudioFormat none;
    return reader ? reader->out : none;
}

std::string AudioTrack::describe() const
{
    if (!reader)
        return "no sound";
    return std::string(avcodec_get_name(reader->stream->codecpar->codec_id)) + ", " +
           std::to_string(reader->out.sampleRate) + " Hz, " + (reader->out.channels == 1 ? "mono" : "stereo");
}

bool AudioTrack::take(double seconds, AudioBlock& block, std::string& error)
{
    Reader& r = *reader;
    const int64_t until = static_cast<int64_t>(std::llround(seconds * r.out.sampleRate));
    while (!r.ended && r.queueEnd() < until) {
        if (!r.decodeNext(error)) {
            if (!error.empty())
                return false;
            r.ended = true;
            break;
        }
        if (!r.place(error))
            return false;
    }
    const int64_t count = std::max<int64_t>(until - r.handed, 0);
    block.channels.assign(r.queue.size(), {});
    for (size_t c = 0; c < r.queue.size(); ++c) {
        std::vector<float>& queued = r.queue[c];
        const size_t from = static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(queued.size())));
        block.channels[c].assign(queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(from));
        block.channels[c].resize(static_cast<size_t>(count), 0.0f); // silence past the sound's end
        queued.erase(queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(from));
    }
    r.handed += count;
    return true;
}

} // namespace render
