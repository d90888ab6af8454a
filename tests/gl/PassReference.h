#pragma once
// Helpers for the tests that hold a framework pass against a reference copy
// of an earlier shader text: reference texts from the test data, plain input
// textures, float read-backs and their largest difference.

#include "gltoolkit/GL.h"
#include "gltoolkit/RenderTarget.h"

#include <string>
#include <vector>

namespace vesktest {

// The text of a reference shader under the test data's "reference-shaders"
// folder; empty when it cannot be read.
std::string referenceShader(const std::string& fileName);

// A 2D texture with linear filtering and clamped edges, holding `data`
// (rows bottom-up) of `format` and `type`; 0 on failure. Leaves the texture
// binding as it was. Delete with glDeleteTextures.
GLuint makeTexture(int width, int height, GLenum internalFormat, GLenum format, GLenum type, const void* data);

// Every component of a target's colour texture as floats, rows bottom-up.
std::vector<float> readFloats(const ffglex::RenderTarget& target);

struct Difference {
    float largest = 0.0f; // largest absolute difference of one component
    int x = -1, y = -1, component = -1;
    int differing = 0;    // components that differ at all
};

// Compares two RGBA pictures of `width` x `height`, leaving out `border`
// pixels along each edge.
Difference compareFloats(const std::vector<float>& a, const std::vector<float>& b, int width, int height,
                         int border = 0);

} // namespace vesktest
