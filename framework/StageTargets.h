#pragma once
// Small pieces every stage of the frame uses: a pair of targets that take
// turns as history and output, the warm-up counter of a temporal pass and
// the full-screen draw into one of the stage's own targets.

#include "gltoolkit/FullScreenQuad.h"
#include "gltoolkit/RenderTarget.h"
#include "gltoolkit/ScopedBindings.h"

namespace fx {

// Two render targets of one size and format; `newest` holds the latest content.
struct TargetPair {
    ffglex::RenderTarget targets[2];
    int newest = 0;

    ffglex::RenderTarget& newestTarget() { return targets[newest]; }
    const ffglex::RenderTarget& newestTarget() const { return targets[newest]; }
    ffglex::RenderTarget& olderTarget() { return targets[1 - newest]; }
    const ffglex::RenderTarget& olderTarget() const { return targets[1 - newest]; }
    bool bothExist() const { return targets[0].Exists() && targets[1].Exists(); }
    void flip() { newest = 1 - newest; }
    void release()
    {
        targets[0].Release();
        targets[1].Release();
    }
};

// Warm-up counters: a temporal pass runs without history while its counter is 1 or more.
struct WarmUp {
    int counter = 0;
    float warm() const { return counter < 1 ? 1.0f : 0.0f; }
    void restart() { counter = 2; }
    void step()
    {
        if (counter > 0)
            --counter;
    }
};

// Draws the full-screen quad with the program in use into `target`, at its
// size; the framebuffer and viewport are as before afterwards.
inline void drawInto(const ffglex::FullScreenQuad& quad, const ffglex::RenderTarget& target)
{
    ffglex::ScopedDrawTarget into(target.GetFramebufferId(), static_cast<GLsizei>(target.GetWidth()),
                                  static_cast<GLsizei>(target.GetHeight()));
    quad.Draw();
}

} // namespace fx
