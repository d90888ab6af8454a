/*
 * Implements the three plug-in kinds on top of Plugin. Each constructor fixes how many textures
 * the host must pass, appends the inputs its fragment shader may use to fragmentPreamble and picks
 * a vertex shader. At render time Effect and Mixer reject any input KnownTexture refuses. They
 * bind the rest to texture units through scoped wrappers that undo the binding when OnRender
 * returns, set the sampler and maxUV uniforms, and draw the quad with mainProgram. Source keeps
 * Plugin's OnRender.
 */
#include "quickstart/Effect.h"

#include "gltoolkit/ScopedBindings.h"
#include "gltoolkit/TextureTarget.h"
#include "quickstart_shaders.h"

using namespace ffgl;

namespace ffglqs {

const TextureDescriptor* FirstInput(const ProcessFrameRecord* frameRecord)
{
    // A null record, a zero count or a null array all yield no input rather than a read past the
    // array.
    if (!frameRecord || frameRecord->numInputTextures == 0 || !frameRecord->inputTextures)
        return nullptr;
    return frameRecord->inputTextures[0];
}

bool KnownTexture(const TextureDescriptor* input)
{
    return input && ffglex::IsTexture2D(input->Handle);
}

namespace {
// The used part of a host texture; an unset hardware size counts as the image size.
void maxUVOf(const TextureDescriptor& texture, float& u, float& v)
{
    // A 1280-wide image in a 2048-wide texture gives u = 0.625; a zero hardware size gives 1.0
    // instead of a division by zero.
    u = texture.HardwareWidth ? static_cast<float>(texture.Width) / static_cast<float>(texture.HardwareWidth) : 1.0f;
    v = texture.HardwareHeight ? static_cast<float>(texture.Height) / static_cast<float>(texture.HardwareHeight)
                               : 1.0f;
}
} // namespace

Effect::Effect(bool supportTopLeftTextureOrientation) : Plugin(supportTopLeftTextureOrientation)
{
    SetMinInputCount(1);
    SetMaxInputCount(1);
    fragmentPreamble += "in vec2 i_uv;\n";
    fragmentPreamble += "uniform sampler2D inputTexture;\n";
    vertexCode = quickstart_shaders::effect_vert;
}

FFUInt32 Effect::OnRender(const ProcessFrameRecord* frameRecord)
{
    const TextureDescriptor* input = FirstInput(frameRecord);
    if (!KnownTexture(input))
        return FF_FAIL;
    ffglex::ScopedProgramUse useProgram(mainProgram.GetProgramId());
    ffglex::ScopedActiveTextureUnit unit(0);
    ffglex::Scoped2DTextureBinding texture(input->Handle);
    // Sampler 0 matches the texture unit made active above.
    mainProgram.SetUniformInt("inputTexture", 0);
    float u, v;
    maxUVOf(*input, u, v);
    mainProgram.SetUniform("maxUV", u, v);
    quad.Draw();
    return FF_SUCCESS;
}

Source::Source(bool supportTopLeftTextureOrientation) : Plugin(supportTopLeftTextureOrientation)
{
    SetMinInputCount(0);
    SetMaxInputCount(0);
    fragmentPreamble += "in vec2 i_uv;\n";
    vertexCode = quickstart_shaders::source_vert;
}

Mixer::Mixer(bool supportTopLeftTextureOrientation) : Plugin(supportTopLeftTextureOrientation)
{
    SetMinInputCount(2);
    SetMaxInputCount(2);
    fragmentPreamble += "uniform sampler2D textureDest;\n";
    fragmentPreamble += "uniform sampler2D textureSrc;\n";
    fragmentPreamble += "in vec2 i_uv_dest;\n";
    fragmentPreamble += "in vec2 i_uv_src;\n";
    vertexCode = quickstart_shaders::mixer_vert;
    RegisterParam(Param::Create("mixVal", 0.0f));
}

FFUInt32 Mixer::OnRender(const ProcessFrameRecord* frameRecord)
{
    // Both inputs are checked before either is dereferenced; a missing or unknown one fails the
    // frame without drawing.
    if (!frameRecord || frameRecord->numInputTextures < 2 || !frameRecord->inputTextures ||
        !KnownTexture(frameRecord->inputTextures[0]) || !KnownTexture(frameRecord->inputTextures[1]))
        return FF_FAIL;
    const TextureDescriptor& dest = *frameRecord->inputTextures[0];
    const TextureDescriptor& src = *frameRecord->inputTextures[1];
    ffglex::ScopedProgramUse useProgram(mainProgram.GetProgramId());
    ffglex::ScopedActiveTextureUnit unit0(0);
    ffglex::Scoped2DTextureBinding destTexture(dest.Handle);
    // Unit 1 is activated only after the destination is bound on unit 0; reordering these steps
    // would put both textures on one unit.
    ffglex::ScopedActiveTextureUnit unit1(1);
    ffglex::Scoped2DTextureBinding srcTexture(src.Handle);
    mainProgram.SetUniformInt("textureDest", 0);
    mainProgram.SetUniformInt("textureSrc", 1);
    float u, v;
    maxUVOf(dest, u, v);
    mainProgram.SetUniform("maxUVDest", u, v);
    // Each input gets its own limits, as the two host textures may be padded differently.
    maxUVOf(src, u, v);
    mainProgram.SetUniform("maxUVSrc", u, v);
    quad.Draw();
    return FF_SUCCESS;
}

} // namespace ffglqs
