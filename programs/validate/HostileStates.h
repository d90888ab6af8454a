#pragma once
// Drawing state real hosts leave set when they call a plug-in: each entry
// sets one kind of leftover (or all of them at once) on top of the host's
// output framebuffer; `resetHostState` puts every one back to GL's defaults.

#include <functional>
#include <string>
#include <vector>

namespace validate {

// The host's own GL objects that some leftovers need (a sampler, pixel
// buffers, a texture, a vertex array); made and released with the context.
class HostObjects {
public:
    bool create(std::string& error);
    void release();

    unsigned sampler = 0;
    unsigned unpackBuffer = 0;
    unsigned packBuffer = 0;
    unsigned texture = 0;
    unsigned vertexArray = 0;
    unsigned arrayBuffer = 0;
};

struct HostileState {
    std::string name;
    std::function<void(const HostObjects&)> apply;
};

// Every kind on its own, then all of them together ("everything").
std::vector<HostileState> hostileStates();

// GL's default values for everything any hostile state touches.
void resetHostState();

} // namespace validate
