#pragma once
// Counting what a module leaves behind: the GL objects alive in the current
// context, found by probing names with the glIs* queries (a host cannot list
// them otherwise), and the process's resident memory.

#include <array>
#include <cstdint>
#include <string>

namespace validate {

struct GLCensus {
    enum Kind { Texture, Framebuffer, Renderbuffer, Buffer, VertexArray, Program, Shader, Query, Sampler,
                TransformFeedback, ProgramPipeline, KindCount };
    std::array<long, KindCount> counts{};

    // Probes names 1..limit of every kind in the current context. Mesa hands
    // out the lowest free names, so a few thousand covers any plug-in.
    static GLCensus take(unsigned limit = 8192);

    long total() const;
    // "3 textures, 1 program" for the kinds that grew since `before`; empty if none did.
    std::string growthSince(const GLCensus& before) const;
    long growthTotal(const GLCensus& before) const;
};

// Resident set size of this process in bytes (0 when it cannot be read),
// measured after returning free heap pages to the system.
std::uint64_t residentBytes();

// Bytes the process has allocated from the heap and not freed (malloc's own
// count, including blocks it mapped directly). Unlike the resident size it
// does not move with fragmentation or with pages the driver maps and unmaps,
// so a leak of a few kilobytes per cycle stands out of it.
std::uint64_t heapBytes();

// False under the address sanitizer, whose quarantine keeps freed memory
// resident on purpose and whose allocator malloc's count does not see:
// memory growth is then a figure, not a check.
constexpr bool residentGrowthIsMeaningful()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

} // namespace validate
