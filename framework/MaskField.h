#pragma once
// The mask field: the performer's coverage at the field size (480 wide),
// blurred with two kernels and smoothed over time. Every later stage that
// follows the body reads it.

#include "framework/FrameContext.h"
#include "framework/RenderSizes.h"
#include "framework/StageTargets.h"
#include "framework/TileSplit.h"
#include "gltoolkit/ShaderProgram.h"

namespace fx {

class MaskField {
public:
    bool start();
    void stop();
    // Makes the targets for a new field size; the smoothing starts over.
    bool resize(Size size);

    // Coverage of `source`; `smoothing` switches the temporal smoothing on.
    void run(const FrameContext& frame, GLuint source, bool smoothing);

    // The smoothed field.
    GLuint field() const { return fieldPair.newestTarget().GetTextureId(); }

private:
    void blur(const FrameContext& frame);

    // How far the two blur passes reach, in TileSplit's blocks (BlurTiles.frag).
    static constexpr int blurReachBlocks = 2;

    ffglex::ShaderProgram maskProgram;
    ffglex::ShaderProgram blurProgram;
    ffglex::ShaderProgram tiledBlurProgram;
    TileSplit blurSplit;
    ffglex::ShaderProgram smoothProgram;
    ffglex::RenderTarget maskTarget;
    ffglex::RenderTarget blurTarget;
    TargetPair fieldPair;
    WarmUp warm{2};
};

} // namespace fx
