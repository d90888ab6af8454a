/*
 * Turns either a CPU RGBA8 picture or an array of RGBA floats into a new GL 2D texture, and fills
 * the FFGL texture descriptor that a host hands a module. Each upload first releases the previous
 * texture. It checks sizes against GL_MAX_TEXTURE_SIZE, then does its GL work inside the scope of
 * a SavedBindings object. The descriptor is filled only after the texture exists. release deletes
 * the texture and zeroes the descriptor.
 */
#include "programs/kit/InputTexture.h"

#include "programs/kit/SavedBindings.h"

#include <vector>

namespace hostkit {

bool InputTexture::upload(const RGBAImage& image, std::string& error, int hardwareWidth, int hardwareHeight)
{
    // Releasing first means a rejected upload leaves the object invalid, not still holding the
    // previous texture.
    release();
    // A hardware size of 0 or below falls back to the picture's own size. For example, a 300x200
    // picture with hardware 512x256 gives a 512x256 texture, and the picture fills the bottom-left
    // 300x200 of it.
    const int fullWidth = hardwareWidth > 0 ? hardwareWidth : image.width;
    const int fullHeight = hardwareHeight > 0 ? hardwareHeight : image.height;
    const GLint maxSize = ffglex::glInteger(GL_MAX_TEXTURE_SIZE);
    // Rejects an empty picture, a pixel buffer whose length is not width*height*4, a hardware size
    // smaller than the picture, and any side above the GL limit.
    if (image.empty() || image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4 ||
        fullWidth < image.width || fullHeight < image.height || fullWidth > maxSize || fullHeight > maxSize) {
        error = "InputTexture: unusable picture or hardware size";
        return false;
    }
    SavedBindings saved;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Unpack alignment 1 reads the picture rows tightly packed, as RGBAImage stores them.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Zero-filled first so the unused hardware margin is transparent black.
    const std::vector<std::uint8_t> zeros(static_cast<size_t>(fullWidth) * fullHeight * 4, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, fullWidth, fullHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, zeros.data());
    // Offset 0,0 is the texture's bottom-left, and RGBAImage rows are bottom first, so the picture
    // lands in the lower-left corner without a flip.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    image.pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    textureId = texture;
    // Width and Height describe the picture, while HardwareWidth and HardwareHeight describe the
    // allocation. In the 300x200 example a module sees 300/512 of the width in use.
    desc.Width = static_cast<ffgl::FFUInt32>(image.width);
    desc.Height = static_cast<ffgl::FFUInt32>(image.height);
    desc.HardwareWidth = static_cast<ffgl::FFUInt32>(fullWidth);
    desc.HardwareHeight = static_cast<ffgl::FFUInt32>(fullHeight);
    desc.Handle = texture;
    return true;
}

bool InputTexture::uploadFloat(int width, int height, const std::vector<float>& values, FloatFormat format,
                               std::string& error)
{
    release();
    const GLint maxSize = ffglex::glInteger(GL_MAX_TEXTURE_SIZE);
    if (width <= 0 || height <= 0 || width > maxSize || height > maxSize ||
        values.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        error = "InputTexture: unusable float picture";
        return false;
    }
    SavedBindings saved;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Any format other than RGBA16F becomes RGBA32F. The source data is always GL_FLOAT, so for
    // RGBA16F, GL converts the values at upload.
    const GLint internalFormat = format == FloatFormat::RGBA16F ? GL_RGBA16F : GL_RGBA32F;
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GL_RGBA, GL_FLOAT, values.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    textureId = texture;
    desc.Width = static_cast<ffgl::FFUInt32>(width);
    desc.Height = static_cast<ffgl::FFUInt32>(height);
    // Float textures have no margin: the hardware size always equals the picture size.
    desc.HardwareWidth = static_cast<ffgl::FFUInt32>(width);
    desc.HardwareHeight = static_cast<ffgl::FFUInt32>(height);
    desc.Handle = texture;
    return true;
}

void InputTexture::release()
{
    // Only a nonzero id is deleted. Resetting the descriptor afterwards makes descriptor() report
    // zeros once the texture is gone.
    if (textureId) {
        const GLuint texture = textureId;
        glDeleteTextures(1, &texture);
    }
    textureId = 0;
    desc = ffgl::TextureDescriptor{};
}

} // namespace hostkit
