/*
 * Encodes frames into one video file through Encoder. The file is written under the name that
 * partialName gives; finish makes it complete and abort discards it. open creates the parent
 * folder, sets the encoding size and opens the encoder, which may also take sound. Each write
 * turns the premultiplied, bottom-up frame into straight colour (for codecs with alpha) or
 * composites it over the background. It then flips the rows top-down, pads them if needed, and
 * converts the result with a cached swscale context into the encoder's picture buffer.
 */
#include "programs/render/Encoder.h"
#include "programs/render/FrameSink.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace render {

namespace {

bool makeParentFolder(const std::string& file, std::string& error)
{
    const std::filesystem::path parent = std::filesystem::path(file).parent_path();
    // A bare file name has no parent folder to create.
    if (parent.empty())
        return true;
    std::error_code code;
    std::filesystem::create_directories(parent, code);
    if (code || !std::filesystem::is_directory(parent)) {
        error = "cannot create the output folder " + parent.string() + (code ? ": " + code.message() : std::string());
        return false;
    }
    return true;
}

// MP4, WebM and MOV, encoded frame by frame, with the input's sound beside
// the frames. Formats with alpha get straight colour; the others get the
// frame laid over the background.
class VideoSink : public FrameSink {
public:
    VideoSink(const OutputTarget& t, const SinkSettings& s) : target(t), settings(s) {}

    std::string describe() const override { return target.path; }

    bool open(std::string& error) override
    {
        if (!makeParentFolder(target.path, error))
            return false;
        // 4:2:0 H.264 needs even sides; an odd edge is repeated once.
        const bool evenSides = std::strcmp(target.codec->encoder, "libx264") == 0;
        // (n + 1) & ~1 rounds up to even: 1081 becomes 1082 and 1080 stays. Only libx264 is
        // padded.
        encodeWidth = evenSides ? (settings.width + 1) & ~1 : settings.width;
        encodeHeight = evenSides ? (settings.height + 1) & ~1 : settings.height;
        if (encodeWidth != settings.width || encodeHeight != settings.height)
            std::fprintf(stderr,
                         "vesk-render: note: %s is %dx%d, not %dx%d: H.264 needs even sides, so the last %s is "
                         "repeated\n",
                         target.path.c_str(), encodeWidth, encodeHeight, settings.width, settings.height,
                         encodeWidth != settings.width && encodeHeight != settings.height ? "column and row"
                         : encodeWidth != settings.width                                  ? "column"
                                                                                          : "row");
        // The encoder gets the padded size and the partial name.
        return encoder.open(partialName(target.path), *target.container, *target.codec, encodeWidth, encodeHeight,
                            settings.fps, error, settings.sound);
    }

    bool carriesSound() const override { return encoder.hasSound(); }

    bool writeSound(const AudioBlock& block, std::string& error) override
    {
        return encoder.writeSound(block, error);
    }

    bool write(const hostkit::RGBAImage& frame, std::string& error) override
    {
        // The conversions below change scratch, never the caller's const frame.
        scratch = frame;
        if (target.codec->alpha)
            unpremultiply(scratch);
        else
            composite(scratch, settings.background);
        // The flip comes before padding, because padEdges works on the top-down picture.
        flipRows(scratch);
        const hostkit::RGBAImage* feed = &scratch;
        if (encodeWidth != scratch.width || encodeHeight != scratch.height) {
            padEdges();
            feed = &padded;
        }
        AVFrame* picture = encoder.picture();
        if (!picture) {
            error = "cannot encode " + target.path + ": no picture buffer";
            return false;
        }
        // The released context goes back to sws_getCachedContext, which reuses it when size and
        // formats match and otherwise frees it and makes a new one; scaler then owns the result.
        SwsContext* context =
            sws_getCachedContext(scaler.release(), encodeWidth, encodeHeight, AV_PIX_FMT_RGBA, encodeWidth,
                                 encodeHeight, encoder.pixelFormat(),
                                 SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
        scaler.reset(context);
        if (!context) {
            error = "cannot convert frames for " + target.path;
            return false;
        }
        // The RGBA source is taken as full range (1). Output uses BT.709 coefficients at limited
        // range (0), with brightness 0 and contrast and saturation 1.0 in 16.16 fixed point.
        sws_setColorspaceDetails(context, sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(SWS_CS_ITU709),
                                 0, 0, 1 << 16, 1 << 16);
        const uint8_t* source[4] = {feed->pixels.data(), nullptr, nullptr, nullptr};
        // Packed RGBA is a single plane of four bytes per pixel at the encoding width, which the
        // padding guarantees.
        const int stride[4] = {encodeWidth * 4, 0, 0, 0};
        sws_scale(context, source, stride, 0, encodeHeight, picture->data, picture->linesize);
        return encoder.writePicture(error);
    }

    bool finish(std::string& error) override
    {
        // The file is completed only after the encoder closes cleanly.
        return encoder.close(error) && completeFile(target.path, error);
    }

    void abort() override
    {
        encoder.abandon();
        discardPartial(target.path);
    }

private:
    // Grows the top-down picture to the encoding size by repeating the last
    // column and row.
    void padEdges()
    {
        padded = hostkit::RGBAImage(encodeWidth, encodeHeight);
        for (int y = 0; y < encodeHeight; ++y) {
            // Rows past the source repeat its last row: 1920x1081 encoded at 1920x1082 copies row
            // 1080 into row 1081.
            const int sy = std::min(y, scratch.height - 1);
            std::memcpy(padded.at(0, y), scratch.at(0, sy), static_cast<size_t>(scratch.width) * 4);
            // Columns past the source width repeat the last pixel of the same row.
            for (int x = scratch.width; x < encodeWidth; ++x)
                std::memcpy(padded.at(x, y), scratch.at(scratch.width - 1, sy), 4);
        }
    }

    OutputTarget target;
    SinkSettings settings;
    Encoder encoder;
    SwsPtr scaler;
    hostkit::RGBAImage scratch;
    hostkit::RGBAImage padded;
    int encodeWidth = 0;
    int encodeHeight = 0;
};

} // namespace

std::unique_ptr<FrameSink> makeVideoSink(const OutputTarget& target, const SinkSettings& settings)
{
    return std::make_unique<VideoSink>(target, settings);
}

} // namespace render
