/*
 * Records the current OpenGL context's blending, culling, scissor, depth, stencil, mask,
 * pixel-store and sampler state into a HostDrawingState, and describes how two such records
 * differ. capture reads each value through small query helpers. It then walks all sixteen texture
 * units to read their sampler bindings and restores the active unit it found. differences passes
 * each pair of fields to a compare overload, which writes a line only when the two values differ.
 * A caller captures before a plug-in call and again after it, and any non-empty text names state
 * the call left changed. Both functions need a current context.
 */
#include "tools/hostkit/HostDrawingState.h"

#include <GL/glew.h>

#include <sstream>

namespace hostkit {

namespace {

// Returns enums and counts alike as int. The value starts at 0, so a query that raises a GL error
// and writes nothing reads as 0.
int integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// glIsEnabled answers GL_TRUE or GL_FALSE; only GL_TRUE counts as enabled.
bool enabled(GLenum capability) { return glIsEnabled(capability) == GL_TRUE; }

// Joins the elements with single spaces, so {0, 1, 2} gives "0 1 2".
template <class T, size_t N> std::string text(const std::array<T, N>& values)
{
    std::ostringstream out;
    for (size_t i = 0; i < N; ++i)
        out << (i ? " " : "") << values[i];
    return out.str();
}

// Scalars print as streamed; bools show as 0 or 1, so a change gives a line such as "blend
// enabled: 0 -> 1".
template <class T> void compare(std::ostringstream& out, const std::string& name, const T& before, const T& after)
{
    if (before != after)
        out << name << ": " << before << " -> " << after << "\n";
}

// More specialised than the scalar overload, so std::array fields take this one. A changed scissor
// box reads as "scissor box: 0 0 192 108 -> 0 0 64 64".
template <class T, size_t N>
void compare(std::ostringstream& out, const std::string& name, const std::array<T, N>& before,
             const std::array<T, N>& after)
{
    if (before != after)
        out << name << ": " << text(before) << " -> " << text(after) << "\n";
}

} // namespace

HostDrawingState HostDrawingState::capture()
{
    // Every field is overwritten below, so the defaults in the header never reach a caller.
    HostDrawingState s;
    s.blend = enabled(GL_BLEND);
    s.blendFunc = {integer(GL_BLEND_SRC_RGB), integer(GL_BLEND_DST_RGB), integer(GL_BLEND_SRC_ALPHA),
                   integer(GL_BLEND_DST_ALPHA)};
    s.blendEquation = {integer(GL_BLEND_EQUATION_RGB), integer(GL_BLEND_EQUATION_ALPHA)};
    // GL_BLEND_COLOR yields four floats, written straight into the array's storage; the same holds
    // for the four integers of the scissor box.
    glGetFloatv(GL_BLEND_COLOR, s.blendColor.data());
    s.cullFace = enabled(GL_CULL_FACE);
    s.cullFaceMode = integer(GL_CULL_FACE_MODE);
    s.frontFace = integer(GL_FRONT_FACE);
    s.scissorTest = enabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, s.scissorBox.data());
    s.depthTest = enabled(GL_DEPTH_TEST);
    s.depthFunc = integer(GL_DEPTH_FUNC);
    GLboolean depthWrites = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    s.depthMask = depthWrites == GL_TRUE;
    s.stencilTest = enabled(GL_STENCIL_TEST);
    s.stencilFunc = {integer(GL_STENCIL_FUNC), integer(GL_STENCIL_REF), integer(GL_STENCIL_VALUE_MASK)};
    s.stencilOp = {integer(GL_STENCIL_FAIL), integer(GL_STENCIL_PASS_DEPTH_FAIL), integer(GL_STENCIL_PASS_DEPTH_PASS)};
    s.stencilWriteMask = integer(GL_STENCIL_WRITEMASK);
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (size_t i = 0; i < 4; ++i)
        s.colorMask[i] = mask[i] == GL_TRUE;
    // A two-element buffer takes either one or two values from the query; only the first is kept.
    GLint polygonModes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, polygonModes);
    s.polygonMode = polygonModes[0];
    s.framebufferSRGB = enabled(GL_FRAMEBUFFER_SRGB);
    s.rasterizerDiscard = enabled(GL_RASTERIZER_DISCARD);
    s.primitiveRestart = enabled(GL_PRIMITIVE_RESTART);
    s.dither = enabled(GL_DITHER);
    s.sampleAlphaToCoverage = enabled(GL_SAMPLE_ALPHA_TO_COVERAGE);
    s.polygonOffsetFill = enabled(GL_POLYGON_OFFSET_FILL);
    s.pixelUnpackBuffer = integer(GL_PIXEL_UNPACK_BUFFER_BINDING);
    s.pixelPackBuffer = integer(GL_PIXEL_PACK_BUFFER_BINDING);
    s.unpackAlignment = integer(GL_UNPACK_ALIGNMENT);
    s.unpackRowLength = integer(GL_UNPACK_ROW_LENGTH);
    s.unpackSkipRows = integer(GL_UNPACK_SKIP_ROWS);
    s.unpackSkipPixels = integer(GL_UNPACK_SKIP_PIXELS);
    s.unpackImageHeight = integer(GL_UNPACK_IMAGE_HEIGHT);
    s.packAlignment = integer(GL_PACK_ALIGNMENT);
    s.packRowLength = integer(GL_PACK_ROW_LENGTH);
    s.drawBuffer = integer(GL_DRAW_BUFFER);
    const int activeUnit = integer(GL_ACTIVE_TEXTURE);
    // GL_ACTIVE_TEXTURE reports an enum, so subtracting GL_TEXTURE0 gives the 0-based index;
    // GL_TEXTURE0 + 3 gives 3.
    s.activeTextureUnit = activeUnit - GL_TEXTURE0;
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        // GL_SAMPLER_BINDING reports only the active unit's sampler, so each unit must be made
        // active in turn.
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        s.sampler[static_cast<size_t>(unit)] = integer(GL_SAMPLER_BINDING);
    }
    // Restores the unit found on entry. Without this, every capture would leave unit 15 active,
    // and a capture taken before a call would show up as a change the plug-in made.
    glActiveTexture(static_cast<GLenum>(activeUnit));
    return s;
}

std::string HostDrawingState::differences(const HostDrawingState& after) const
{
    std::ostringstream out;
    compare(out, "blend enabled", blend, after.blend);
    compare(out, "blend function", blendFunc, after.blendFunc);
    compare(out, "blend equation", blendEquation, after.blendEquation);
    compare(out, "blend colour", blendColor, after.blendColor);
    compare(out, "cull face enabled", cullFace, after.cullFace);
    compare(out, "cull face mode", cullFaceMode, after.cullFaceMode);
    compare(out, "front face", frontFace, after.frontFace);
    compare(out, "scissor test enabled", scissorTest, after.scissorTest);
    compare(out, "scissor box", scissorBox, after.scissorBox);
    compare(out, "depth test enabled", depthTest, after.depthTest);
    compare(out, "depth function", depthFunc, after.depthFunc);
    compare(out, "depth write mask", depthMask, after.depthMask);
    compare(out, "stencil test enabled", stencilTest, after.stencilTest);
    compare(out, "stencil function", stencilFunc, after.stencilFunc);
    compare(out, "stencil operations", stencilOp, after.stencilOp);
    compare(out, "stencil write mask", stencilWriteMask, after.stencilWriteMask);
    compare(out, "colour write mask", colorMask, after.colorMask);
    compare(out, "polygon mode", polygonMode, after.polygonMode);
    compare(out, "sRGB framebuffer writes", framebufferSRGB, after.framebufferSRGB);
    compare(out, "rasterizer discard", rasterizerDiscard, after.rasterizerDiscard);
    compare(out, "primitive restart", primitiveRestart, after.primitiveRestart);
    compare(out, "dither", dither, after.dither);
    compare(out, "alpha to coverage", sampleAlphaToCoverage, after.sampleAlphaToCoverage);
    compare(out, "polygon offset fill", polygonOffsetFill, after.polygonOffsetFill);
    compare(out, "pixel unpack buffer", pixelUnpackBuffer, after.pixelUnpackBuffer);
    compare(out, "pixel pack buffer", pixelPackBuffer, after.pixelPackBuffer);
    compare(out, "unpack alignment", unpackAlignment, after.unpackAlignment);
    compare(out, "unpack row length", unpackRowLength, after.unpackRowLength);
    compare(out, "unpack skip rows", unpackSkipRows, after.unpackSkipRows);
    compare(out, "unpack skip pixels", unpackSkipPixels, after.unpackSkipPixels);
    compare(out, "unpack image height", unpackImageHeight, after.unpackImageHeight);
    compare(out, "pack alignment", packAlignment, after.packAlignment);
    compare(out, "pack row length", packRowLength, after.packRowLength);
    compare(out, "draw buffer", drawBuffer, after.drawBuffer);
    compare(out, "active texture unit", activeTextureUnit, after.activeTextureUnit);
    // Each unit is compared and named by its index, so a changed sampler reads as "sampler on unit
    // 2: …".
    for (int unit = 0; unit < kTextureUnits; ++unit)
        compare(out, "sampler on unit " + std::to_string(unit), sampler[static_cast<size_t>(unit)],
                after.sampler[static_cast<size_t>(unit)]);
    return out.str();
}

} // namespace hostkit
