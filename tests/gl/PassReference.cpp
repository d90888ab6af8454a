/*
 * Reads reference shader text, builds plain input textures, and reads back and compares float
 * pictures for tests that hold a pass against a reference. makeTexture and readFloats bind through
 * scoped bindings, so the caller's bindings are restored. readFloats returns RGBA floats with rows
 * bottom-up, which compareFloats indexes as (y * width + x) * 4 + component.
 */
#include "PassReference.h"

#include "gltoolkit/ScopedBindings.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace vesktest {

std::string referenceShader(const std::string& fileName)
{
    // If the file cannot be opened, nothing is inserted and the returned text is empty.
    std::ifstream file(std::string(VESK_TEST_DATA_DIR) + "/reference-shaders/" + fileName, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

GLuint makeTexture(int width, int height, GLenum internalFormat, GLenum format, GLenum type, const void* data)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    ffglex::Scoped2DTextureBinding binding(texture);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, format, type, data);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

std::vector<float> readFloats(const ffglex::RenderTarget& target)
{
    std::vector<float> values(static_cast<size_t>(target.GetWidth()) * target.GetHeight() * 4);
    ffglex::ScopedFramebufferBinding binding(target.GetFramebufferId());
    GLint packAlignment = 4;
    // Rows of RGBA floats are multiples of 4 bytes, so alignment 4 adds no padding and the
    // vector's size fits. The host's setting is restored afterwards.
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, static_cast<GLsizei>(target.GetWidth()), static_cast<GLsizei>(target.GetHeight()), GL_RGBA,
                 GL_FLOAT, values.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    return values;
}

Difference compareFloats(const std::vector<float>& a, const std::vector<float>& b, int width, int height, int border)
{
    Difference result;
    for (int y = border; y < height - border; ++y) {
        for (int x = border; x < width - border; ++x) {
            for (int c = 0; c < 4; ++c) {
                const size_t i = (static_cast<size_t>(y) * width + x) * 4 + c;
                // If either vector is too short, only the indices both hold are compared.
                if (i >= a.size() || i >= b.size())
                    continue;
                // NaN on both sides counts as equal.
                if (std::isnan(a[i]) && std::isnan(b[i]))
                    continue;
                // A NaN on one side only counts as the largest difference.
                const float d = std::isnan(a[i]) || std::isnan(b[i]) ? INFINITY : std::fabs(a[i] - b[i]);
                if (a[i] != b[i])
                    ++result.differing;
                // The strict comparison keeps the first position in row order on ties. With no
                // difference, x, y and component stay -1.
                if (d > result.largest) {
                    result.largest = d;
                    result.x = x;
                    result.y = y;
                    result.component = c;
                }
            }
        }
    }
    return result;
}

} // namespace vesktest
