/*
 * Keeps one interleaved buffer of six vertices, two triangles covering clip space, in its own
 * vertex array. Draw does nothing until Create has succeeded. Create and Draw both put back
 * whichever vertex array was bound before them.
 */
#include "gltoolkit/FullScreenQuad.h"

#include "gltoolkit/ScopedBindings.h"

namespace ffglex {

namespace {
// Per vertex: u, v, x, y, z.
const float kQuad[6][5] = {
    {0, 1, -1, 1, 0}, {1, 1, 1, 1, 0}, {0, 0, -1, -1, 0}, {0, 0, -1, -1, 0}, {1, 1, 1, 1, 0}, {1, 0, 1, -1, 0},
};
// The same triangles with v mirrored: v is 0 along the top edge instead of 1.
const float kQuadFlipped[6][5] = {
    {0, 0, -1, 1, 0}, {1, 0, 1, 1, 0}, {0, 1, -1, -1, 0}, {0, 1, -1, -1, 0}, {1, 0, 1, 1, 0}, {1, 1, 1, -1, 0},
};
static_assert(sizeof kQuad == 120, "six vertices of five floats");
} // namespace

bool FullScreenQuad::Create(bool flipped)
{
    // Made again in the same context: the earlier objects go first.
    Release();
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &vertexBuffer);
    // If either name fails, both are released, so IsReady stays false.
    if (vertexArray == 0 || vertexBuffer == 0) {
        Release();
        return false;
    }
    GLint previousArray = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray);
    glBindVertexArray(vertexArray);
    {
        ScopedVBOBinding buffer(vertexBuffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, flipped ? &kQuadFlipped[0][0] : &kQuad[0][0], GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        // Position is x, y, z after the two texture floats, hence the byte offset of 8 into each
        // 20-byte vertex.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<const void*>(8));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
    }
    // The host's vertex array goes back; the attribute pointers keep the buffer, even though the
    // scope above restored the buffer binding.
    glBindVertexArray(static_cast<GLuint>(previousArray));
    return true;
}

void FullScreenQuad::Draw() const
{
    if (!IsReady())
        return;
    // The host may keep its own vertex array bound between our calls.
    GLint previousArray = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray);
    glBindVertexArray(vertexArray);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(static_cast<GLuint>(previousArray));
}

void FullScreenQuad::Release()
{
    if (vertexBuffer != 0)
        glDeleteBuffers(1, &vertexBuffer);
    if (vertexArray != 0)
        glDeleteVertexArrays(1, &vertexArray);
    // Zeroed after deletion, so a second Release, or the one Create calls first, does nothing.
    vertexBuffer = 0;
    vertexArray = 0;
}

} // namespace ffglex
