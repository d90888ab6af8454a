/*
 * Draws the motion reveal's trail from the stabiliser's newest and previous textures plus the
 * trail's own last result, using a pair of RGBA8 targets at the stabiliser's size. prepare makes
 * the program and the targets lazily, on the first frame that wants the trail. run follows the
 * stabiliser's restart and remake signals on every frame, even when it does not draw, so a later
 * draw starts from fresh history.
 */
#include "framework/MotionReveal.h"

#include "framework/PassTimes.h"
#include "framework/Stabiliser.h"

#include "PipelineShaders.h"

namespace fx {

void MotionReveal::stop()
{
    program.Release();
    pair.release();
    broken = false;
    wasWanted = false;
}

bool MotionReveal::prepare(Size size)
{
    // A failed compile sets broken, so later frames skip recompiling and prepare keeps returning
    // false until stop clears the flag.
    if (!program.IsReady() && !broken &&
        !program.Compile(pipeline_shaders::Fullscreen_vert, pipeline_shaders::Reveal_frag))
        broken = true;
    if (!program.IsReady())
        return false;
    if (!pair.targets[0].Exists()) {
        const auto w = static_cast<GLuint>(size.width);
        const auto h = static_cast<GLuint>(size.height);
        // Releasing first means a pair where only the second target exists is remade whole.
        pair.release();
        if (!pair.targets[0].Create(w, h, GL_RGBA8) || !pair.targets[1].Create(w, h, GL_RGBA8)) {
            pair.release();
            return false;
        }
        // The first frames read the trail as history: it starts empty.
        pair.targets[0].Clear();
        pair.targets[1].Clear();
        warm.restart();
    }
    return pair.bothExist();
}

void MotionReveal::run(const FrameContext& frame, const Stabiliser& stabiliser, bool wanted, float sensitivity,
                       float decay)
{
    // The trail's history is only as good as the stabiliser's.
    if (stabiliser.restarted())
        warm.restart();
    // Releasing the pair here makes the next prepare rebuild both targets at stabiliser.size().
    if (stabiliser.remade())
        pair.release();
    // Turning the reveal back on restarts the warm-up, because the trail was not updated while it
    // was unwanted.
    if (wanted && !wasWanted)
        warm.restart();
    wasWanted = wanted;
    if (!wanted || !stabiliser.ran() || !prepare(stabiliser.size()))
        return;

    markStagePart(partReveal);
    {
        ffglex::ScopedProgramUse useProgram(program.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(0, stabiliser.newest());
        units.Bind(1, stabiliser.previous());
        units.Bind(2, pair.newestTarget().GetTextureId());
        program.SetUniformInt("curTex", 0);
        program.SetUniformInt("prevTex", 1);
        program.SetUniformInt("histTex", 2);
        const Size size = stabiliser.size();
        program.SetUniform("texel", 1.0f / static_cast<float>(size.width), 1.0f / static_cast<float>(size.height));
        // Higher sensitivity lowers the threshold: 0 gives 0.14, 1 gives 0.03, and the default 0.6
        // gives 0.074.
        program.SetUniform("thr", 0.14f - 0.11f * sensitivity);
        program.SetUniform("decay", decay);
        // Here warm is a 0/1 flag, set only while this trail's warm value exceeds 0.5 and the
        // stabiliser is still warming up.
        program.SetUniform("warm", warm.warm() > 0.5f && stabiliser.warmingUp() ? 1.0f : 0.0f);
        drawInto(*frame.quad, pair.olderTarget());
    }
    pair.flip();
    warm.step();
}

} // namespace fx
