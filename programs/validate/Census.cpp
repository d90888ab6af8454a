/*
 * Measures what a module leaves behind. GLCensus counts the live GL objects of each kind in the
 * current context by asking that kind's glIs* query about every name from 1 to a limit, and two
 * censuses taken around some work are compared kind by kind. residentBytes and heapBytes read the
 * process's memory from /proc/self/statm and from glibc's malloc statistics.
 */
#include "programs/validate/Census.h"

#include "gltoolkit/GL.h"

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>

namespace validate {

namespace {

// Indexed by Kind, so the entries must stay in the enum's order.
const char* const kKindNames[GLCensus::KindCount] = {
    "textures", "framebuffers", "renderbuffers", "buffers",  "vertex arrays",      "programs",
    "shaders",  "queries",      "samplers",      "transform feedbacks", "program pipelines"};

bool exists(int kind, GLuint name)
{
    switch (kind) {
    case GLCensus::Texture: return glIsTexture(name) == GL_TRUE;
    case GLCensus::Framebuffer: return glIsFramebuffer(name) == GL_TRUE;
    case GLCensus::Renderbuffer: return glIsRenderbuffer(name) == GL_TRUE;
    case GLCensus::Buffer: return glIsBuffer(name) == GL_TRUE;
    case GLCensus::VertexArray: return glIsVertexArray(name) == GL_TRUE;
    case GLCensus::Program: return glIsProgram(name) == GL_TRUE;
    case GLCensus::Shader: return glIsShader(name) == GL_TRUE;
    case GLCensus::Query: return glIsQuery(name) == GL_TRUE;
    case GLCensus::Sampler: return glIsSampler(name) == GL_TRUE;
    case GLCensus::TransformFeedback: return glIsTransformFeedback(name) == GL_TRUE;
    case GLCensus::ProgramPipeline: return glIsProgramPipeline(name) == GL_TRUE;
    default: return false;
    }
}

} // namespace

// Makes KindCount × limit GL calls, which is 90112 at the default limit; objects whose names lie
// above the limit are not counted.
GLCensus GLCensus::take(unsigned limit)
{
    GLCensus census;
    for (int kind = 0; kind < KindCount; ++kind)
        for (GLuint name = 1; name <= limit; ++name)
            if (exists(kind, name))
                ++census.counts[static_cast<size_t>(kind)];
    return census;
}

long GLCensus::total() const
{
    long sum = 0;
    for (long c : counts)
        sum += c;
    return sum;
}

std::string GLCensus::growthSince(const GLCensus& before) const
{
    std::string text;
    for (int kind = 0; kind < KindCount; ++kind) {
        const long grown = counts[static_cast<size_t>(kind)] - before.counts[static_cast<size_t>(kind)];
        // Kinds that shrank are left out of the text.
        if (grown > 0)
            text += (text.empty() ? "" : ", ") + std::to_string(grown) + " " + kKindNames[kind];
    }
    return text;
}

// Only growth counts: with 3 more textures and 2 fewer buffers the result is 3, not 1.
long GLCensus::growthTotal(const GLCensus& before) const
{
    long sum = 0;
    for (int kind = 0; kind < KindCount; ++kind)
        sum += std::max(0L, counts[static_cast<size_t>(kind)] - before.counts[static_cast<size_t>(kind)]);
    return sum;
}

std::uint64_t residentBytes()
{
    // Free heap pages go back to the system first, so the figure follows
    // what is still allocated rather than how fragmented the heap is.
    malloc_trim(0);
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file)
        return 0;
    unsigned long long size = 0, resident = 0;
    const int read = std::fscanf(file, "%llu %llu", &size, &resident);
    std::fclose(file);
    // Returns 0 when the file cannot be opened or the two counts cannot be read. statm counts
    // pages, hence the multiplication by the page size.
    if (read != 2)
        return 0;
    return static_cast<std::uint64_t>(resident) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

std::uint64_t heapBytes()
{
    // uordblks is the bytes in use in malloc's arenas, and hblkhd the bytes in blocks it mapped
    // directly.
    const struct mallinfo2 info = mallinfo2();
    return static_cast<std::uint64_t>(info.uordblks) + static_cast<std::uint64_t>(info.hblkhd);
}

} // namespace validate
