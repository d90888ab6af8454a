/*
 * Advances a per-field body simulation once a frame, ping-ponging between two physics slots. start
 * compiles the full-frame programs and, when the tile splitter starts, tiled copies of them;
 * resize must then make the targets before run is called. run first draws a gradient from the
 * field and the newest spring state, then the physics pass reads the field, both newest states and
 * that gradient, and writes the older slot's physics and spring targets through one framebuffer
 * before flipping. runInertiaField, called after run, smooths the newest physics state into its
 * own target.
 */
#include "framework/BodyPhysics.h"

#include "framework/PassTimes.h"

#include "PipelineShaders.h"

#include <algorithm>
#include <string>

namespace fx {

bool BodyPhysics::start(bool withInertiaField)
{
    inertiaFieldWanted = withInertiaField;
    const char* vertex = pipeline_shaders::Fullscreen_vert;
    if (!physicsProgram.Compile(vertex, pipeline_shaders::Physics_frag) ||
        !gradientProgram.Compile(vertex, pipeline_shaders::PhysicsGradient_frag) ||
        (inertiaFieldWanted && !inertiaProgram.Compile(vertex, pipeline_shaders::InertiaSmooth_frag)))
        return false;
    // Without them the physics draws every texel, as it always could.
    if (split.start(pipeline_shaders::PhysicsTiles_frag)) {
        // Tiled variants are optional: the gradient's tiled program is compiled only after the
        // physics one compiles, and run uses tiles only when both are ready.
        const std::string tiledVertex = TileSplit::vertexStage(vertex, "uv");
        const std::string tiledGeometry = TileSplit::geometryStage("uv");
        if (tiledPhysicsProgram.Compile(tiledVertex.c_str(), tiledGeometry.c_str(), pipeline_shaders::Physics_frag))
            tiledGradientProgram.Compile(tiledVertex.c_str(), tiledGeometry.c_str(),
                                         pipeline_shaders::PhysicsGradient_frag);
    }
    // Start succeeds even without tiles, since run falls back to full-frame draws.
    return true;
}

void BodyPhysics::stop()
{
    physicsProgram.Release();
    tiledPhysicsProgram.Release();
    tiledGradientProgram.Release();
    split.stop();
    gradientProgram.Release();
    inertiaProgram.Release();
    physicsPair.release();
    for (int i = 0; i < 2; ++i) {
        springTargets[i].Release();
        physicsFramebuffers[i].Release();
    }
    gradient.Release();
    inertiaTarget.Release();
}

bool BodyPhysics::resize(Size size)
{
    const auto w = static_cast<GLuint>(size.width);
    const auto h = static_cast<GLuint>(size.height);
    auto remake = [w, h](ffglex::RenderTarget& target) {
        target.Release();
        return target.Create(w, h, GL_RGBA16F);
    };
    gradient.Release();
    // The gradient carries physicsGradientMargin texels on every side, so it is w + 2m by h + 2m
    // for a margin of m.
    const auto margins = static_cast<GLuint>(2 * physicsGradientMargin);
    if (!gradient.Create(w + margins, h + margins, GL_RGBA32F))
        return false;
    for (int i = 0; i < 2; ++i) {
        if (!remake(physicsPair.targets[i]) || !remake(springTargets[i]))
            return false;
        // Only one inertia target is needed, so it is made on the first pass of the loop and only
        // when start asked for the field.
        if (i == 0 && inertiaFieldWanted && !remake(inertiaTarget))
            return false;
        // Both slots start cleared, so the simulation starts from rest at the new size.
        physicsPair.targets[i].Clear();
        springTargets[i].Clear();
        physicsFramebuffers[i].Release();
        // Each framebuffer writes slot i's spring and physics targets together, so one physics
        // draw updates both.
        if (!physicsFramebuffers[i].Create(springTargets[i], physicsPair.targets[i]))
            return false;
    }
    // Fresh targets hold no history, so the warm-up count starts over.
    warm.restart();
    return true;
}

void BodyPhysics::run(const FrameContext& frame, GLuint field, float frameStep, float inertia)
{
    markStagePart(partPhysics);
    // Reads come from the newest slot and writes go to the other one; reading and writing the same
    // texture in one draw is not allowed.
    const int newest = physicsPair.newest;
    const float texelWidth = frame.fieldTexelWidth();
    const float texelHeight = frame.fieldTexelHeight();
    const GLuint physics = physicsPair.targets[newest].GetTextureId();
    const GLuint spring = springTargets[newest].GetTextureId();
    const ffglex::PairFramebuffer& both = physicsFramebuffers[1 - newest];
    ffglex::ScopedDrawTarget into(both.GetFramebufferId(), static_cast<GLsizei>(both.GetWidth()),
                                  static_cast<GLsizei>(both.GetHeight()));

    // Where the body and its history are nowhere near, the physics writes
    // zero: drawn only over the tiles near them. So is the gradient: where
    // the field and the last signal are zero within its two texels it is
    // zero too, and the tiles' margin of a block covers that reach.
    const bool tiles = tiledPhysicsProgram.IsReady() && tiledGradientProgram.IsReady() &&
                       split.prepare(
                           *frame.quad,
                           [&](ffglex::ShaderProgram& classify, ffglex::ScopedTextureUnits& units) {
                               units.Bind(0, field);
                               units.Bind(1, physics);
                               units.Bind(2, spring);
                               classify.SetUniformInt("fieldTex", 0);
                               classify.SetUniformInt("physTex", 1);
                               classify.SetUniformInt("physVTex", 2);
                           },
                           physicsReachBlocks);
    {
        ffglex::ShaderProgram& program = tiles ? tiledGradientProgram : gradientProgram;
        ffglex::ScopedDrawTarget intoGradient(gradient.GetFramebufferId(), static_cast<GLsizei>(gradient.GetWidth()),
                                              static_cast<GLsizei>(gradient.GetHeight()));
        ffglex::ScopedProgramUse useProgram(program.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(0, field);
        units.Bind(1, spring);
        program.SetUniformInt("fieldTex", 0);
        program.SetUniformInt("physVTex", 1);
        program.SetUniform("fieldTexel", texelWidth, texelHeight);
        program.SetUniform("dt", frameStep);
        program.SetUniform("margin", static_cast<float>(physicsGradientMargin));
        if (tiles) {
            // A tiled draw covers only the chosen tiles, so the rest of the gradient must already
            // be zero, as the physics expects there.
            gradient.Clear();
            split.drawBordered(program, 4, *frame.quad, physicsGradientMargin);
            TileSplit::leaveProgram();
        } else {
            // Untiled, the full quad writes every gradient texel, so no clear is needed.
            frame.quad->Draw();
        }
    }
    {
        ffglex::ShaderProgram& program = tiles ? tiledPhysicsProgram : physicsProgram;
        ffglex::ScopedProgramUse useProgram(program.GetProgramId());
        ffglex::ScopedTextureUnits units;
        units.Bind(0, field);
        units.Bind(1, physics);
        units.Bind(2, spring);
        units.Bind(3, gradient.GetTextureId());
        program.SetUniformInt("fieldTex", 0);
        program.SetUniformInt("physTex", 1);
        program.SetUniformInt("physVTex", 2);
        program.SetUniformInt("gradTex", 3);
        program.SetUniform("fieldTexel", texelWidth, texelHeight);
        program.SetUniform("gradTexel", 1.0f / static_cast<float>(gradient.GetWidth()),
                           1.0f / static_cast<float>(gradient.GetHeight()));
        program.SetUniform("gradMargin", static_cast<float>(physicsGradientMargin));
        program.SetUniform("dt", frameStep);
        // The warm-up value tells the physics pass how settled its history is after a resize.
        program.SetUniform("warm", warm.warm());
        program.SetUniform("inertia", inertia);
        if (tiles) {
            split.draw(program, 4, *frame.quad);
            TileSplit::leaveProgram();
        } else {
            frame.quad->Draw();
        }
    }

    // Flipping after the draw makes the slot just written the newest, which runInertiaField and
    // the next frame read.
    physicsPair.flip();
    warm.step();
}

void BodyPhysics::runInertiaField(const FrameContext& frame)
{
    // With no inertia field requested, or before resize made one, this stage does nothing.
    if (!inertiaTarget.Exists())
        return;
    markStagePart(partInertia);
    ffglex::ScopedProgramUse useProgram(inertiaProgram.GetProgramId());
    ffglex::ScopedTextureUnits units;
    units.Bind(0, physicsPair.newestTarget().GetTextureId());
    inertiaProgram.SetUniformInt("physTex", 0);
    // The width is kept at least 1 to avoid dividing by zero; a 1920 x 1080 output gives aspYX
    // 0.5625.
    const float width = static_cast<float>(std::max(frame.outputWidth(), 1));
    inertiaProgram.SetUniform("aspYX", static_cast<float>(frame.outputHeight()) / width);
    drawInto(*frame.quad, inertiaTarget);
}

} // namespace fx
