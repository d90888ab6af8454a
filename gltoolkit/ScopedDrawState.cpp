#include "gltoolkit/ScopedDrawState.h"

namespace ffglex {

namespace {

// Switched off for our draws: each one changes or drops what a full-screen
// quad writes.
const GLenum kCapabilityList[] = {
    GL_BLEND,          GL_CULL_FACE,          GL_DEPTH_TEST,          GL_STENCIL_TEST,
    GL_SCISSOR_TEST,   GL_FRAMEBUFFER_SRGB,   GL_RASTERIZER_DISCARD,  GL_PRIMITIVE_RESTART,
    GL_COLOR_LOGIC_OP,
};

// Pixel-store parameters with the values GL starts with. Our targets are
// allocated without data, but a host's unpack layout must not reach any
// transfer we make, and read-backs of our own must see the plain layout.
struct PixelStore {
    GLenum name;
    GLint value;
};
const PixelStore kPixelStoreList[] = {
    {GL_UNPACK_ALIGNMENT, 4},  {GL_UNPACK_ROW_LENGTH, 0},   {GL_UNPACK_IMAGE_HEIGHT, 0},
    {GL_UNPACK_SKIP_ROWS, 0},  {GL_UNPACK_SKIP_PIXELS, 0},  {GL_UNPACK_SKIP_IMAGES, 0},
    {GL_UNPACK_SWAP_BYTES, 0}, {GL_UNPACK_LSB_FIRST, 0},    {GL_PACK_ALIGNMENT, 4},
    {GL_PACK_ROW_LENGTH, 0},   {GL_PACK_IMAGE_HEIGHT, 0},   {GL_PACK_SKIP_ROWS, 0},
    {GL_PACK_SKIP_PIXELS, 0},  {GL_PACK_SKIP_IMAGES, 0},    {GL_PACK_SWAP_BYTES, 0},
    {GL_PACK_LSB_FIRST, 0},
};

} // namespace

static_assert(sizeof kCapabilityList / sizeof kCapabilityList[0] == 9, "one flag per capability");
static_assert(sizeof kPixelStoreList / sizeof kPixelStoreList[0] == 16, "one slot per pixel-store value");

ScopedDrawState::ScopedDrawState()
{
    for (int i = 0; i < kCapabilities; ++i) {
        capabilityWasOn[i] = glIsEnabled(kCapabilityList[i]) == GL_TRUE;
        if (capabilityWasOn[i])
            glDisable(kCapabilityList[i]);
    }

    GLint drawBuffers = 0;
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &drawBuffers);
    for (int i = 0; i < kMaskedDrawBuffers && i < drawBuffers; ++i) {
        const auto index = static_cast<GLuint>(i);
        glGetBooleani_v(GL_COLOR_WRITEMASK, index, colourMask[i]);
        colourMaskChanged[i] = !(colourMask[i][0] && colourMask[i][1] && colourMask[i][2] && colourMask[i][3]);
        if (colourMaskChanged[i])
            glColorMaski(index, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }

    // The core profile keeps one mode for both faces; GL answers it twice.
    GLint modes[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    polygonMode = modes[0];
    if (polygonMode != GL_FILL)
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

    // With a pixel buffer bound, a texture allocation without data reads from
    // that buffer instead and fails.
    unpackBuffer = glInteger(GL_PIXEL_UNPACK_BUFFER_BINDING);
    if (unpackBuffer != 0)
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    packBuffer = glInteger(GL_PIXEL_PACK_BUFFER_BINDING);
    if (packBuffer != 0)
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    for (int i = 0; i < kPixelStores; ++i) {
        pixelStore[i] = glInteger(kPixelStoreList[i].name);
        pixelStoreChanged[i] = pixelStore[i] != kPixelStoreList[i].value;
        if (pixelStoreChanged[i])
            glPixelStorei(kPixelStoreList[i].name, kPixelStoreList[i].value);
    }

    // A sampler object bound on a unit overrides the filtering and wrapping
    // our passes set on their textures.
    const GLint activeUnit = glInteger(GL_ACTIVE_TEXTURE);
    for (int unit = 0; unit < kSamplerUnits; ++unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        samplers[unit] = glInteger(GL_SAMPLER_BINDING);
        if (samplers[unit] != 0)
            glBindSampler(static_cast<GLuint>(unit), 0);
    }
    glActiveTexture(static_cast<GLenum>(activeUnit));
}

ScopedDrawState::~ScopedDrawState() { EndScope(); }

void ScopedDrawState::EndScope()
{
    if (ended)
        return;
    ended = true;
    for (int unit = 0; unit < kSamplerUnits; ++unit)
        if (samplers[unit] != 0)
            glBindSampler(static_cast<GLuint>(unit), static_cast<GLuint>(samplers[unit]));
    for (int i = 0; i < kPixelStores; ++i)
        if (pixelStoreChanged[i])
            glPixelStorei(kPixelStoreList[i].name, pixelStore[i]);
    if (packBuffer != 0)
        glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
    if (unpackBuffer != 0)
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
    if (polygonMode != GL_FILL)
        glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(polygonMode));
    for (int i = 0; i < kMaskedDrawBuffers; ++i)
        if (colourMaskChanged[i])
            glColorMaski(static_cast<GLuint>(i), colourMask[i][0], colourMask[i][1], colourMask[i][2], colourMask[i][3]);
    for (int i = 0; i < kCapabilities; ++i)
        if (capabilityWasOn[i])
            glEnable(kCapabilityList[i]);
}

} // namespace ffglex
