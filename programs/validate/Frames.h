#pragma once
// The validator's frames on the host kit's driver, with everything a frame
// can be checked for: code 17's reply, GL errors left behind, every piece of
// host state it changed (the kit's frame report), and the picture it drew.

#include "programs/kit/FrameDriver.h"
#include "programs/kit/HostValues.h"
#include "programs/kit/InputTexture.h"
#include "programs/kit/Module.h"
#include "programs/validate/ParamTable.h"

#include <array>
#include <string>
#include <vector>

namespace validate {

// The kit's names every scenario uses.
using hostkit::FrameDriver;
using hostkit::FrameReport;
using hostkit::HostClock;

// The host's input picture: the walking performer keyed over transparency,
// re-drawn for each frame's time. One texture serves every instance of a frame.
class InputClip {
public:
    // `opaque` lays the performer over an opaque backdrop, so every pixel of
    // the input shows something an effect should draw.
    bool update(int width, int height, double seconds, std::string& error, bool opaque = false);
    void release() { texture.release(); }
    ffgl::TextureDescriptor descriptor() const { return texture.descriptor(); }
    std::uint32_t name() const { return texture.texture(); }
    // The picture last uploaded, bottom row first.
    const hostkit::RGBAImage& picture() const { return image; }

private:
    hostkit::InputTexture texture;
    hostkit::RGBAImage image;
};

// The validator's side of one frame on a kit driver: the output cleared to
// transparent black (as hosts clear their layers) unless `conduct` fills it
// with another colour, time and beat from `clock`, the changed parameters
// (code 8), then code 17 with `record` (null: a null pointer) under the rest
// of `conduct`.
FrameReport playFrame(FrameDriver& driver, const std::vector<ParamValue>& changes,
                               const HostClock& clock, const ffgl::ProcessFrameRecord* record,
                               hostkit::HostConduct conduct = {});
// The usual frame: one input texture.
FrameReport playFrame(FrameDriver& driver, const std::vector<ParamValue>& changes,
                               const HostClock& clock, const ffgl::TextureDescriptor& input,
                               hostkit::HostConduct conduct = {});

// What is wrong with an output picture as a premultiplied RGBA frame.
struct PictureCheck {
    long nonFinite = 0;
    long notPremultiplied = 0; // r, g or b above a, or below 0
    long alphaOutOfRange = 0;  // a outside 0..1
    std::string firstProblem;  // "pixel (x, y) = (r, g, b, a)"

    bool sound() const { return nonFinite == 0 && notPremultiplied == 0 && alphaOutOfRange == 0; }
    std::string summary() const;
};
PictureCheck checkPicture(const std::vector<float>& rgba, int width, int height);

struct PictureDifference {
    double maxAbs = 0.0;
    double meanAbs = 0.0;
    long over01 = 0; // channel values off by more than 0.1
    long valuesCompared = 0;
    std::string firstDifference;

    bool identical() const { return maxAbs == 0.0; }
    std::string summary() const;
};
// Non-finite values compare equal only to the same non-finite value.
PictureDifference comparePictures(const std::vector<float>& a, const std::vector<float>& b, int width, int height);

} // namespace validate
