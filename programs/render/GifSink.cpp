#include "programs/render/Encoder.h"
#include "programs/render/FrameSink.h"
#include "programs/render/Palette.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

namespace render {

namespace {

// A GIF has 256 colours for the whole clip: one is kept transparent, which
// the encoder uses for pixels that did not change since the last frame.
constexpr int kPaletteColours = 255;

// GIF with a palette made for the clip. The frames are kept (scaled to the
// GIF's size, over the background) and counted into a colour histogram as
// they come; the palette needs every frame, so the encoding itself runs when
// the clip is complete.
class GifSink : public FrameSink {
public:
    GifSink(const OutputTarget& t, const SinkSettings& s) : target(t), settings(s)
    {
        gifWidth = settings.width;
        gifHeight = settings.height;
        if (settings.gifWidth > 0 && settings.width > settings.gifWidth) {
            gifWidth = settings.gifWidth;
            gifHeight = std::max(1, static_cast<int>(std::lround(static_cast<double>(settings.height) * gifWidth /
                                                                  settings.width)));
        }
    }

    std::string describe() const override { return target.path; }

    bool open(std::string& error) override
    {
        const std::filesystem::path parent = std::filesystem::path(target.path).parent_path();
        std::error_code code;
        if (!parent.empty())
            std::filesystem::create_directories(parent, code);
        if (code) {
            error = "cannot create the output folder " + parent.string() + ": " + code.message();
            return false;
        }
        return encoder.open(partialName(target.path), *target.container, *target.codec, gifWidth, gifHeight,
                            settings.fps, error);
    }

    bool write(const hostkit::RGBAImage& frame, std::string&) override
    {
        hostkit::RGBAImage picture = frame;
        composite(picture, settings.background);
        flipRows(picture);
        picture = resized(picture, gifWidth, gifHeight);
        histogram.add(picture.pixels.data(), picture.pixels.size() / 4);
        frames.push_back(std::move(picture.pixels));
        return true;
    }

    bool finish(std::string& error) override
    {
        std::vector<Colour> palette = histogram.medianCut(kPaletteColours);
        PaletteMapper mapper(palette);
        for (const std::vector<uint8_t>& pixels : frames) {
            if (stopRequested) {
                error = "interrupted";
                return false;
            }
            AVFrame* picture = encoder.picture();
            if (!picture) {
                error = "cannot encode " + target.path + ": no picture buffer";
                return false;
            }
            mapper.map(pixels.data(), gifWidth, gifHeight, picture->data[0], picture->linesize[0]);
            uint32_t* entries = reinterpret_cast<uint32_t*>(picture->data[1]);
            for (size_t i = 0; i < 256; ++i)
                entries[i] = i < palette.size()
                                 ? 0xFF000000u | palette[i][0] << 16 | palette[i][1] << 8 | palette[i][2]
                                 : 0u;
            if (!encoder.writePicture(error))
                return false;
        }
        frames.clear();
        return encoder.close(error) && completeFile(target.path, error);
    }

    void abort() override
    {
        encoder.abandon();
        discardPartial(target.path);
    }

private:
    OutputTarget target;
    SinkSettings settings;
    Encoder encoder;
    int gifWidth = 0;
    int gifHeight = 0;
    ColourHistogram histogram;
    std::vector<std::vector<uint8_t>> frames;
};

} // namespace

std::unique_ptr<FrameSink> makeGifSink(const OutputTarget& target, const SinkSettings& settings)
{
    return std::make_unique<GifSink>(target, settings);
}

} // namespace render
