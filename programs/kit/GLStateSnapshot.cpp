/*
 * Reads a fixed set of values from the current GL context into a GLStateSnapshot and turns two
 * snapshots into a report of what changed, one line per field. capture queries the context
 * directly, walking every texture unit for its 2D texture and sampler bindings and putting the
 * active unit back afterwards. differences compares the fields in the order capture fills them and
 * prints arrays space-separated. takeGLErrors drains the error queue on its own, so a caller can
 * check both state and errors after the same call.
 */
#include "programs/kit/GLStateSnapshot.h"

#include "gltoolkit/GL.h"

#include <cstdio>

#include <sstream>

namespace hostkit {

namespace {

using ffglex::glInteger;

// Joins the elements with single spaces and no trailing separator, so {0, 0, 64, 32} becomes "0 0
// 64 32"; bools print as 1 and 0 because the stream's boolalpha flag is never set.
template <class T, size_t N> std::string text(const std::array<T, N>& values)
{
    std::ostringstream out;
    for (size_t i = 0; i < N; ++i)
        out << (i ? " " : "") << values[i];
    return out.str();
}

// Writes nothing when the values are equal, which is why an unchanged snapshot yields an empty
// string. Floats are compared exactly but printed at the stream's default six significant digits,
// so a tiny change can print two identical-looking values.
template <class T> void compare(std::ostringstream& out, const char* name, const T& before, const T& after)
{
    if (before != after)
        out << name << ": " << before << " -> " << after << "\n";
}

// Chosen over the scalar overload for std::array fields; the whole array is compared at once, so
// one changed element reports the full before and after lists.
template <class T, size_t N>
void compare(std::ostringstream& out, const char* name, const std::array<T, N>& before, const std::array<T, N>& after)
{
    if (before != after)
        out << name << ": " << text(before) << " -> " << text(after) << "\n";
}

} // namespace

GLStateSnapshot GLStateSnapshot::capture()
{
    GLStateSnapshot s;
    s.drawFramebuffer = glInteger(GL_DRAW_FRAMEBUFFER_BINDING);
    s.readFramebuffer = glInteger(GL_READ_FRAMEBUFFER_BINDING);
    glGetIntegerv(GL_VIEWPORT, s.viewport.data());
    s.program = glInteger(GL_CURRENT_PROGRAM);
    // The query returns an enum such as GL_TEXTURE0 + 3; it is kept in that form for restoring
    // later, and only the stored field is converted to the 0-based index 3.
    const int activeUnit = glInteger(GL_ACTIVE_TEXTURE);
    s.activeTextureUnit = activeUnit - GL_TEXTURE0;
    // Texture bindings are per unit and can only be read for the active unit, so each unit is made
    // active in turn.
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        s.texture2D[static_cast<size_t>(unit)] = glInteger(GL_TEXTURE_BINDING_2D);
    }
    // Restoring the original unit keeps capture from changing the state it measures; without it, a
    // snapshot taken after capture would report unit 15 as active.
    glActiveTexture(static_cast<GLenum>(activeUnit));
    s.vertexArray = glInteger(GL_VERTEX_ARRAY_BINDING);
    s.arrayBuffer = glInteger(GL_ARRAY_BUFFER_BINDING);
    s.blend = glIsEnabled(GL_BLEND) == GL_TRUE;
    s.blendFunc = {glInteger(GL_BLEND_SRC_RGB), glInteger(GL_BLEND_DST_RGB), glInteger(GL_BLEND_SRC_ALPHA),
                   glInteger(GL_BLEND_DST_ALPHA)};
    s.blendEquation = {glInteger(GL_BLEND_EQUATION_RGB), glInteger(GL_BLEND_EQUATION_ALPHA)};
    glGetFloatv(GL_BLEND_COLOR, s.blendColour.data());
    s.depthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    s.depthFunc = glInteger(GL_DEPTH_FUNC);
    // Starts at GL_TRUE and is only overwritten by the query, so a failed query leaves depthMask
    // true, the same as the field's default.
    GLboolean depthWrites = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    s.depthMask = depthWrites == GL_TRUE;
    s.scissorTest = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    glGetIntegerv(GL_SCISSOR_BOX, s.scissorBox.data());
    s.cullFace = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    s.cullFaceMode = glInteger(GL_CULL_FACE_MODE);
    s.frontFace = glInteger(GL_FRONT_FACE);
    s.stencilTest = glIsEnabled(GL_STENCIL_TEST) == GL_TRUE;
    s.stencilFunc = {glInteger(GL_STENCIL_FUNC), glInteger(GL_STENCIL_REF), glInteger(GL_STENCIL_VALUE_MASK)};
    s.stencilOp = {glInteger(GL_STENCIL_FAIL), glInteger(GL_STENCIL_PASS_DEPTH_FAIL),
                   glInteger(GL_STENCIL_PASS_DEPTH_PASS)};
    s.stencilWriteMask = glInteger(GL_STENCIL_WRITEMASK);
    s.framebufferSRGB = glIsEnabled(GL_FRAMEBUFFER_SRGB) == GL_TRUE;
    s.rasterizerDiscard = glIsEnabled(GL_RASTERIZER_DISCARD) == GL_TRUE;
    s.primitiveRestart = glIsEnabled(GL_PRIMITIVE_RESTART) == GL_TRUE;
    s.logicOp = glIsEnabled(GL_COLOR_LOGIC_OP) == GL_TRUE;
    s.dither = glIsEnabled(GL_DITHER) == GL_TRUE;
    s.sampleAlphaToCoverage = glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE) == GL_TRUE;
    s.polygonOffsetFill = glIsEnabled(GL_POLYGON_OFFSET_FILL) == GL_TRUE;
    // The write mask is four GLbooleans (red, green, blue, alpha) for draw buffer 0, converted one
    // by one into plain bools.
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (size_t i = 0; i < 4; ++i)
        s.colourMask[i] = mask[i] == GL_TRUE;
    // The buffer has room for two values because the query may write two; only the first is kept.
    GLint modes[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    s.polygonMode = modes[0];
    s.unpackBuffer = glInteger(GL_PIXEL_UNPACK_BUFFER_BINDING);
    s.packBuffer = glInteger(GL_PIXEL_PACK_BUFFER_BINDING);
    s.unpackAlignment = glInteger(GL_UNPACK_ALIGNMENT);
    s.unpackRowLength = glInteger(GL_UNPACK_ROW_LENGTH);
    s.unpackSkipRows = glInteger(GL_UNPACK_SKIP_ROWS);
    s.unpackSkipPixels = glInteger(GL_UNPACK_SKIP_PIXELS);
    s.unpackImageHeight = glInteger(GL_UNPACK_IMAGE_HEIGHT);
    s.packAlignment = glInteger(GL_PACK_ALIGNMENT);
    s.packRowLength = glInteger(GL_PACK_ROW_LENGTH);
    s.drawBuffer = glInteger(GL_DRAW_BUFFER);
    // Sampler bindings are per unit too, so the same walk and restore as for textures is repeated
    // here.
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        s.sampler[static_cast<size_t>(unit)] = glInteger(GL_SAMPLER_BINDING);
    }
    glActiveTexture(static_cast<GLenum>(activeUnit));
    glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clearColor.data());
    return s;
}

// Reports the changes from this snapshot to `after`, one "name: before -> after" line per field
// that differs, for example "viewport: 0 0 64 32 -> 0 0 32 16".
std::string GLStateSnapshot::differences(const GLStateSnapshot& after) const
{
    std::ostringstream out;
    compare(out, "draw framebuffer", drawFramebuffer, after.drawFramebuffer);
    compare(out, "read framebuffer", readFramebuffer, after.readFramebuffer);
    compare(out, "viewport", viewport, after.viewport);
    compare(out, "program", program, after.program);
    compare(out, "active texture unit", activeTextureUnit, after.activeTextureUnit);
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        // The name is built per unit, so a change on unit 2 reads "2D texture on unit 2: 5 -> 0";
        // compare only uses the pointer while `name` is alive.
        const std::string name = "2D texture on unit " + std::to_string(unit);
        compare(out, name.c_str(), texture2D[static_cast<size_t>(unit)], after.texture2D[static_cast<size_t>(unit)]);
    }
    compare(out, "vertex array", vertexArray, after.vertexArray);
    compare(out, "array buffer", arrayBuffer, after.arrayBuffer);
    compare(out, "blend enabled", blend, after.blend);
    compare(out, "blend function", blendFunc, after.blendFunc);
    compare(out, "blend equation", blendEquation, after.blendEquation);
    compare(out, "blend colour", blendColour, after.blendColour);
    compare(out, "depth test enabled", depthTest, after.depthTest);
    compare(out, "depth function", depthFunc, after.depthFunc);
    compare(out, "depth write mask", depthMask, after.depthMask);
    compare(out, "scissor test enabled", scissorTest, after.scissorTest);
    compare(out, "scissor box", scissorBox, after.scissorBox);
    compare(out, "cull face enabled", cullFace, after.cullFace);
    compare(out, "cull face mode", cullFaceMode, after.cullFaceMode);
    compare(out, "front face", frontFace, after.frontFace);
    compare(out, "stencil test enabled", stencilTest, after.stencilTest);
    compare(out, "stencil function", stencilFunc, after.stencilFunc);
    compare(out, "stencil operations", stencilOp, after.stencilOp);
    compare(out, "stencil write mask", stencilWriteMask, after.stencilWriteMask);
    compare(out, "sRGB framebuffer enabled", framebufferSRGB, after.framebufferSRGB);
    compare(out, "rasterizer discard enabled", rasterizerDiscard, after.rasterizerDiscard);
    compare(out, "primitive restart enabled", primitiveRestart, after.primitiveRestart);
    compare(out, "colour logic op enabled", logicOp, after.logicOp);
    compare(out, "dither enabled", dither, after.dither);
    compare(out, "alpha to coverage enabled", sampleAlphaToCoverage, after.sampleAlphaToCoverage);
    compare(out, "polygon offset fill enabled", polygonOffsetFill, after.polygonOffsetFill);
    compare(out, "colour write mask", colourMask, after.colourMask);
    compare(out, "polygon mode", polygonMode, after.polygonMode);
    compare(out, "pixel unpack buffer", unpackBuffer, after.unpackBuffer);
    compare(out, "pixel pack buffer", packBuffer, after.packBuffer);
    compare(out, "unpack alignment", unpackAlignment, after.unpackAlignment);
    compare(out, "unpack row length", unpackRowLength, after.unpackRowLength);
    compare(out, "unpack skip rows", unpackSkipRows, after.unpackSkipRows);
    compare(out, "unpack skip pixels", unpackSkipPixels, after.unpackSkipPixels);
    compare(out, "unpack image height", unpackImageHeight, after.unpackImageHeight);
    compare(out, "pack alignment", packAlignment, after.packAlignment);
    compare(out, "pack row length", packRowLength, after.packRowLength);
    compare(out, "draw buffer", drawBuffer, after.drawBuffer);
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        const std::string name = "sampler on unit " + std::to_string(unit);
        compare(out, name.c_str(), sampler[static_cast<size_t>(unit)], after.sampler[static_cast<size_t>(unit)]);
    }
    compare(out, "clear colour", clearColor, after.clearColor);
    return out.str();
}

// Each glGetError call removes one pending code, so the queue is empty afterwards unless more than
// the cap were pending.
std::string takeGLErrors()
{
    std::string errors;
    // At most 16 codes are taken, which bounds the loop; any beyond that stay queued for the next
    // call.
    for (int i = 0; i < 16; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR)
            break;
        char code[16];
        // Formats each code as four uppercase hex digits, for example 0x0502, and puts a space
        // before every code except the first.
        std::snprintf(code, sizeof code, "0x%04X", error);
        errors += errors.empty() ? code : std::string(" ") + code;
    }
    return errors;
}

} // namespace hostkit
