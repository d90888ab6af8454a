/*
 * Makes the host's own GL objects, defines one function per kind of leftover drawing state, and
 * puts that state back afterwards. The functions that bind objects use the names
 * HostObjects::create made, so create must have succeeded with the context current first.
 * hostileStates names each function and adds "everything", which applies them all in order.
 * resetHostState restores the settings, though not the depth and stencil contents those states
 * cleared.
 */
#include "programs/validate/HostileStates.h"

#include "gltoolkit/GL.h"

namespace validate {

// A single glGetError at the end covers every call here; names made before a failure stay in the
// members for release to delete.
bool HostObjects::create(std::string& error)
{
    GLuint name = 0;
    glGenSamplers(1, &name);
    sampler = name;
    // Mipmapped filtering on textures without mipmaps makes them incomplete:
    // a plug-in that trusts the unit's sampler reads black.
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_REPEAT);

    // Small on purpose: an upload or read-back that goes through them fails.
    for (unsigned* buffer : {&unpackBuffer, &packBuffer}) {
        glGenBuffers(1, &name);
        *buffer = name;
    }
    // Each buffer is bound only to size it and is unbound again, so creation leaves no binding
    // behind; pixelBuffers binds them later.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpackBuffer);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, 16, nullptr, GL_STREAM_DRAW);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
    glBufferData(GL_PIXEL_PACK_BUFFER, 16, nullptr, GL_STREAM_READ);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);

    // A 2×2 RGBA8 texture of the one colour in magenta. hostTextures binds it on every unit, so a
    // plug-in that samples a unit it never bound reads this colour.
    glGenTextures(1, &name);
    texture = name;
    glBindTexture(GL_TEXTURE_2D, texture);
    const unsigned char magenta[4 * 4] = {255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, magenta);
    glBindTexture(GL_TEXTURE_2D, 0);

    glGenVertexArrays(1, &name);
    vertexArray = name;
    glGenBuffers(1, &name);
    arrayBuffer = name;
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, arrayBuffer);
    // 64 bytes hold four vertices of four floats for attribute 0, so a plug-in that draws without
    // its own vertex array reads this buffer.
    glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    if (glGetError() != GL_NO_ERROR) {
        error = "the host's own GL objects could not be made";
        return false;
    }
    return true;
}

// Only nonzero names are deleted and the members are zeroed last, so a second release deletes
// nothing.
void HostObjects::release()
{
    GLuint name = sampler;
    if (name)
        glDeleteSamplers(1, &name);
    for (unsigned buffer : {unpackBuffer, packBuffer, arrayBuffer})
        if ((name = buffer) != 0)
            glDeleteBuffers(1, &name);
    if ((name = texture) != 0)
        glDeleteTextures(1, &name);
    if ((name = vertexArray) != 0)
        glDeleteVertexArrays(1, &name);
    *this = HostObjects();
}

namespace {

void blending(const HostObjects&)
{
    glEnable(GL_BLEND);
    // Colour becomes source · alpha plus destination · (1 − alpha), while the MAX equation ignores
    // its factors and keeps the larger alpha: a premultiplied (0.5, 0.5, 0.5, 0.5) drawn over
    // transparent black lands as colour 0.25, alpha 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_MAX);
    glBlendColor(0.2f, 0.4f, 0.6f, 0.8f);
}

// Culling of either winding: whichever way a plug-in winds its quad, one
// of the two removes it.
void cullBack(const HostObjects&)
{
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
}

void cullFront(const HostObjects&)
{
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glFrontFace(GL_CCW);
}

void scissor(const HostObjects&)
{
    glEnable(GL_SCISSOR_TEST);
    // A 9×7 box at (3, 2): a plug-in that draws the whole output without turning the test off
    // writes only those 63 pixels.
    glScissor(3, 2, 9, 7);
}

void depth(const HostObjects&)
{
    // A depth buffer cleared to the near plane: every fragment fails GL_LESS.
    glDepthMask(GL_TRUE);
    // Only the contents stay hostile: the clear value returns to GL's 1.0 at once. The mask goes
    // off last, so a plug-in's own depth clear does nothing until it turns the mask back on.
    glClearDepth(0.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_FALSE);
}

void stencil(const HostObjects&)
{
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    // The buffer was cleared to 0 and the test asks for 1, so every fragment fails; the ops and
    // the 0x0F write mask differ from GL's defaults too.
    glStencilFunc(GL_EQUAL, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_INCR, GL_INVERT);
    glStencilMask(0x0F);
}

void colourMask(const HostObjects&) { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); }

void samplers(const HostObjects& objects)
{
    // A bound sampler overrides each texture's own filtering and wrapping on all 16 units until it
    // is unbound.
    for (GLuint unit = 0; unit < 16; ++unit)
        glBindSampler(unit, objects.sampler);
}

void hostTextures(const HostObjects& objects)
{
    for (GLenum unit = 0; unit < 16; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, objects.texture);
    }
    glActiveTexture(GL_TEXTURE0);
}

void pixelBuffers(const HostObjects& objects)
{
    // With these bound, a texture upload reads its pointer as an offset into the 16-byte unpack
    // buffer, and glReadPixels writes into the pack buffer instead of client memory.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, objects.unpackBuffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, objects.packBuffer);
}

void pixelStore(const HostObjects&)
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Row length, skips and alignment change which bytes an upload of tightly packed rows reads;
    // pack alignment 8 and row length 5 change a read-back's layout.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 3);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 2);
    glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 5);
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    glPixelStorei(GL_PACK_ROW_LENGTH, 5);
}

void srgbWrites(const HostObjects&) { glEnable(GL_FRAMEBUFFER_SRGB); }

void polygonLines(const HostObjects&) { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }

// A plug-in that binds a texture without choosing a unit binds it on unit 7.
void activeUnit(const HostObjects&) { glActiveTexture(GL_TEXTURE7); }

void vertexArray(const HostObjects& objects)
{
    glBindVertexArray(objects.vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, objects.arrayBuffer);
}

void rasterizer(const HostObjects&)
{
    // Index 0 restarts indexed strips, alpha-to-coverage acts on multisampled targets, the offset
    // shifts depth, and dithering, on by default, is turned off.
    glEnable(GL_PRIMITIVE_RESTART);
    glPrimitiveRestartIndex(0);
    glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(4.0f, 4.0f);
    glDisable(GL_DITHER);
}

void rasterizerDiscard(const HostObjects&) { glEnable(GL_RASTERIZER_DISCARD); }

} // namespace

std::vector<HostileState> hostileStates()
{
    std::vector<HostileState> states = {
        {"blending", blending},
        {"cull back faces", cullBack},
        {"cull front faces", cullFront},
        {"scissor box", scissor},
        {"depth test", depth},
        {"stencil test", stencil},
        {"colour write mask", colourMask},
        {"sampler objects", samplers},
        {"host textures on units", hostTextures},
        {"pixel pack/unpack buffers", pixelBuffers},
        {"pixel store", pixelStore},
        {"sRGB writes", srgbWrites},
        {"polygon mode lines", polygonLines},
        {"active texture unit 7", activeUnit},
        {"vertex array bound", vertexArray},
        {"restart/coverage/offset", rasterizer},
        {"rasterizer discard", rasterizerDiscard},
    };
    // The copy is taken before "everything" is appended, so the lambda holds only the single
    // entries and never calls itself.
    std::vector<HostileState> single = states;
    // Entries apply in list order, so later ones win where two touch the same setting: with both
    // culls applied, front faces end up culled.
    states.push_back({"everything", [single](const HostObjects& objects) {
                          for (const HostileState& s : single)
                              s.apply(objects);
                          // The units' textures before the unit choice, so unit 7 stays active.
                          hostTextures(objects);
                          activeUnit(objects);
                      }});
    return states;
}

// Only settings go back: the depth and stencil contents cleared by depth and stencil stay as they
// were.
void resetHostState()
{
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBlendEquation(GL_FUNC_ADD);
    glBlendColor(0.0f, 0.0f, 0.0f, 0.0f);
    glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 0xFFFFFFFFu);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glStencilMask(0xFFFFFFFFu);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    for (GLuint unit = 0; unit < 16; ++unit) {
        glBindSampler(unit, 0);
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisable(GL_PRIMITIVE_RESTART);
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0.0f, 0.0f);
    glEnable(GL_DITHER);
    glDisable(GL_RASTERIZER_DISCARD);
}

} // namespace validate
