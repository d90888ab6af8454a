#include "programs/render/FrameSource.h"

namespace render {

namespace {

// The walking figure drawn on the CPU at the output size; already
// premultiplied, as a host's keyed layer is.
class PerformerSource : public FrameSource {
public:
    PerformerSource(testinput::PerformerMotion motion, int width, int height) : clip(motion), w(width), h(height) {}

    std::string describe() const override { return "the built-in performer"; }
    int width() const override { return w; }
    int height() const override { return h; }
    StoredAlpha storedAlpha() const override { return StoredAlpha::Premultiplied; }

    bool frameAt(double seconds, hostkit::RGBAImage& image, std::string&) override
    {
        image = hostkit::RGBAImage(w, h);
        image.pixels = clip.frame(w, h, seconds);
        return true;
    }

private:
    testinput::PerformerClip clip;
    int w;
    int h;
};

} // namespace

std::unique_ptr<FrameSource> makePerformerSource(testinput::PerformerMotion motion, int width, int height)
{
    return std::make_unique<PerformerSource>(motion, width, height);
}

} // namespace render
