#pragma once
// ffglqs::Effect: a plug-in that processes one input image. It adds the input
// texture and its coordinate to the fragment shader, scales the quad's
// coordinates to the used part of the host texture and draws the input
// through the effect's program into whatever the host has bound.

#include "quickstart/Plugin.h"

namespace ffglqs {

class Effect : public Plugin {
public:
    explicit Effect(bool supportTopLeftTextureOrientation = false);
    ffgl::FFUInt32 OnRender(const ffgl::ProcessFrameRecord* frame) override;
};

// A generator without inputs; draws the main program over the viewport.
class Source : public Plugin {
public:
    explicit Source(bool supportTopLeftTextureOrientation = false);
};

// A two-input transition; "mixVal" sets the blend.
class Mixer : public Plugin {
public:
    explicit Mixer(bool supportTopLeftTextureOrientation = false);
    ffgl::FFUInt32 OnRender(const ffgl::ProcessFrameRecord* frame) override;
};

// The host's first input texture when the record carries one.
const ffgl::TextureDescriptor* FirstInput(const ffgl::ProcessFrameRecord* frame);

// Whether the descriptor names a 2D texture GL knows. Binding a deleted or
// never-made name, or a texture of another target, is an error left in the
// host's queue.
bool KnownTexture(const ffgl::TextureDescriptor* input);

} // namespace ffglqs
