// Prints what the frame-boundary draw-state guard costs per frame: the guard
// set up and ended many times in a headless context, under a host that left
// GL's default state and under one that left every watched value changed.
// A figure to read, not a test: llvmpipe shares the machine with everything
// else running on it.

#include "gltoolkit/ScopedDrawState.h"
#include "programs/kit/HeadlessGL.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>

namespace {

// Microseconds per guarded frame over `rounds` frames, with the GL queue
// drained before and after so queued work is not counted or left out.
double timeGuard(int rounds)
{
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        ffglex::ScopedDrawState guard;
    }
    glFinish();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(end - start).count() / rounds;
}

void setEveryWatchedValue(GLuint sampler, GLuint buffer)
{
    for (GLenum capability : {GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST,
                              GL_FRAMEBUFFER_SRGB, GL_RASTERIZER_DISCARD, GL_PRIMITIVE_RESTART, GL_COLOR_LOGIC_OP})
        glEnable(capability);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
    for (GLuint unit = 0; unit < 16; ++unit)
        glBindSampler(unit, sampler);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    hostkit::HeadlessGL gl;
    std::string error;
    if (!gl.start(error)) {
        std::fprintf(stderr, "vesk-guard-bench: %s\n", error.c_str());
        return 1;
    }
    timeGuard(rounds / 10); // warm-up
    const double clean = timeGuard(rounds);
    GLuint sampler = 0, buffer = 0;
    glGenSamplers(1, &sampler);
    glGenBuffers(1, &buffer);
    setEveryWatchedValue(sampler, buffer);
    const double dirty = timeGuard(rounds);
    const GLenum glError = glGetError();
    std::printf("draw-state guard, %d frames\n", rounds);
    std::printf("  host with default state:      %8.2f us/frame\n", clean);
    std::printf("  host with every value set:    %8.2f us/frame\n", dirty);
    if (glError != GL_NO_ERROR)
        std::printf("  GL error 0x%04X\n", glError);
    gl.shutdown();
    return glError == GL_NO_ERROR ? 0 : 1;
}
