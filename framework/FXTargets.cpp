// The framework's own render targets at the field size, and their release.

#include "framework/FXBase.h"

// Returns early when the size matches and the mask and blur targets exist. fieldSize is set only
// at the end of a full success, so a match means the last rebuild completed.
bool FXBase::prepareFieldTargets(int width, int height)
{
    if (fieldSize == fx::Size{width, height} && maskTarget.Exists() && blurTarget.Exists())
        return true;

    const auto w = static_cast<GLuint>(width);
    const auto h = static_cast<GLuint>(height);
    // Each target is released and then made again at the field size as half-float RGBA, and the
    // lambda returns whether Create succeeded.
    auto remake = [w, h](ffglex::RenderTarget& target) {
        target.Release();
        return target.Create(w, h, GL_RGBA16F);
    };
    // The field size is recorded only once everything exists, so a failure
    // is tried again on the next frame.
    fieldSize = {};
    if (!remake(maskTarget) || !remake(blurTarget))
        return false;
    if (!remake(fieldPair.targets[0]) || !remake(fieldPair.targets[1]))
        return false;
    // The field smoothing starts over, because the new targets hold nothing from earlier frames.
    fieldWarm.restart();
    if (motionPass) {
        if (!remake(motionPair.targets[0]) || !remake(motionPair.targets[1]))
            return false;
        // The motion history starts from cleared targets, so the first trail is built from zero.
        motionPair.targets[0].Clear();
        motionPair.targets[1].Clear();
        motionWarm.restart();
    }
    physicsGradient.Release();
    // The gradient is larger by the margin on every side; a margin of 4 around a 480x270 field
    // gives 488x278.
    const auto margins = static_cast<GLuint>(2 * fx::physicsGradientMargin);
    if (!physicsGradient.Create(w + margins, h + margins, GL_RGBA32F))
        return false;
    for (int i = 0; i < 2; ++i) {
        if (!remake(physicsPair.targets[i]) || !remake(springTargets[i]))
            return false;
        // The inertia target is made once, in the first pass of the loop, and only when
        // genericInertia is set.
        if (i == 0 && genericInertia && !remake(inertiaTarget))
            return false;
        physicsPair.targets[i].Clear();
        springTargets[i].Clear();
        // Each framebuffer pairs the spring and physics targets of the same index, so it is
        // rebuilt after both of them.
        physicsFramebuffers[i].Release();
        if (!physicsFramebuffers[i].Create(springTargets[i], physicsPair.targets[i]))
            return false;
    }
    physicsWarm.restart();
    // The next step is 1/60 rather than the time spent on this rebuild.
    clock.restartStep();
    fieldSize = {width, height};
    return true;
}

// fieldSize is left as it is, but prepareFieldTargets still rebuilds afterwards because it also
// checks that the mask and blur targets exist.
void FXBase::releaseAllTargets()
{
    maskTarget.Release();
    blurTarget.Release();
    fieldPair.release();
    motionPair.release();
    physicsPair.release();
    springTargets[0].Release();
    springTargets[1].Release();
    physicsFramebuffers[0].Release();
    physicsFramebuffers[1].Release();
    physicsGradient.Release();
    inertiaTarget.Release();
    for (auto& slot : echoSlots)
        slot.Release();
    preTarget.Release();
    statePair.release();
}
