// The body-physics passes against the reference copy of their earlier text,
// which ran twice per frame (once per output pair) and took every window
// tap's gradient from the field itself: over a sequence of moving-disc
// fields, both get the same field and the same history each frame and write
// RGBA32F targets, which are compared. The history itself advances with the
// reference, in RGBA16F like the framework's pairs. One disc crosses the
// field's edge, where the window reaches beyond it.

#include "GLFixture.h"
#include "PassReference.h"

#include "PipelineShaders.h"
#include "framework/RenderSizes.h"
#include "gltoolkit/FullScreenQuad.h"
#include "gltoolkit/PairFramebuffer.h"
#include "gltoolkit/RenderTarget.h"
#include "gltoolkit/ScopedBindings.h"
#include "gltoolkit/ShaderProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <tuple>
#include <vector>

namespace vesktest {
namespace {

constexpr int kWidth = 120;
constexpr int kHeight = 72;
constexpr int kMargin = fx::physicsGradientMargin;

float smooth01(float x)
{
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}

// A mask field (coverage, soft blur, wide blur, luma) of two textured discs:
// one moving right through the middle, one sliding down over the top edge.
std::vector<float> discField(int frame)
{
    struct Disc {
        float x, y, radius;
    };
    const Disc discs[2] = {{30.0f + 1.3f * frame, 36.0f, 16.0f}, {90.0f, 70.0f - 0.8f * frame, 12.0f}};
    std::vector<float> texels(static_cast<size_t>(kWidth) * kHeight * 4, 0.0f);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            float* t = &texels[(static_cast<size_t>(y) * kWidth + x) * 4];
            for (const Disc& d : discs) {
                const float dx = x + 0.5f - d.x;
                const float dy = y + 0.5f - d.y;
                const float r = std::sqrt(dx * dx + dy * dy);
                const float soft = smooth01((d.radius - r) / 6.0f + 0.5f);
                t[0] = std::max(t[0], r < d.radius ? 1.0f : 0.0f);
                t[1] = std::max(t[1], soft);
                t[2] = std::max(t[2], smooth01((d.radius - r) / 14.0f + 0.5f));
                t[3] = std::max(t[3], soft * (0.45f + 0.3f * std::sin(0.9f * dx) * std::cos(0.7f * dy)));
            }
        }
    }
    return texels;
}

class PhysicsReference : public testing::Test {
protected:
    void SetUp() override
    {
        reference = referenceShader("Physics.frag");
        ASSERT_FALSE(reference.empty());
        ASSERT_TRUE(referenceProgram.Compile(pipeline_shaders::Fullscreen_vert, reference.c_str()));
        ASSERT_TRUE(physicsProgram.Compile(pipeline_shaders::Fullscreen_vert, pipeline_shaders::Physics_frag));
        ASSERT_TRUE(
            gradientProgram.Compile(pipeline_shaders::Fullscreen_vert, pipeline_shaders::PhysicsGradient_frag));
        ASSERT_TRUE(gradient.Create(kWidth + 2 * kMargin, kHeight + 2 * kMargin, GL_RGBA32F));
        ASSERT_TRUE(quad.Create());
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(springHistory[i].Create(kWidth, kHeight, GL_RGBA16F));
            ASSERT_TRUE(physicsHistory[i].Create(kWidth, kHeight, GL_RGBA16F));
            springHistory[i].Clear();
            physicsHistory[i].Clear();
        }
        for (ffglex::RenderTarget* target : {&expectedSpring, &expectedPhysics, &actualSpring, &actualPhysics})
            ASSERT_TRUE(target->Create(kWidth, kHeight, GL_RGBA32F));
        ASSERT_TRUE(actualBoth.Create(actualSpring, actualPhysics));
        ASSERT_TRUE(glOk());
    }

    void TearDown() override
    {
        glDeleteTextures(1, &field);
        actualBoth.Release();
        gradient.Release();
        gradientProgram.Release();
        for (ffglex::RenderTarget* target : {&expectedSpring, &expectedPhysics, &actualSpring, &actualPhysics,
                                             &springHistory[0], &springHistory[1], &physicsHistory[0],
                                             &physicsHistory[1]})
            target->Release();
        quad.Release();
        referenceProgram.Release();
        physicsProgram.Release();
        EXPECT_TRUE(glOk());
    }

    struct Step {
        float dt, warm, inertia;
    };

    // The inputs every physics program of a frame shares, on units 0..2.
    void setInputs(ffglex::ShaderProgram& program, ffglex::ScopedTextureUnits& units, const Step& step)
    {
        units.Bind(0, field);
        units.Bind(1, physicsHistory[newest].GetTextureId());
        units.Bind(2, springHistory[newest].GetTextureId());
        program.SetUniformInt("fieldTex", 0);
        program.SetUniformInt("physTex", 1);
        program.SetUniformInt("physVTex", 2);
        program.SetUniform("fieldTexel", 1.0f / kWidth, 1.0f / kHeight);
        program.SetUniform("dt", step.dt);
        program.SetUniform("warm", step.warm);
        program.SetUniform("inertia", step.inertia);
    }

    void drawReference(const ffglex::RenderTarget& spring, const ffglex::RenderTarget& physics, const Step& step)
    {
        ffglex::ScopedProgramUse use(referenceProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        setInputs(referenceProgram, units, step);
        for (int stage = 0; stage < 2; ++stage) {
            const ffglex::RenderTarget& target = stage == 0 ? spring : physics;
            ffglex::ScopedFramebufferBinding binding(target.GetFramebufferId());
            target.ApplyViewport();
            referenceProgram.SetUniform("stage", static_cast<float>(stage));
            quad.Draw();
        }
    }

    // As the framework runs them: the gradient pass, then one draw into both outputs.
    void drawCurrent(const Step& step)
    {
        {
            ffglex::ScopedProgramUse use(gradientProgram.GetProgramId());
            ffglex::ScopedTextureUnits units;
            setInputs(gradientProgram, units, step);
            gradientProgram.SetUniform("margin", static_cast<float>(kMargin));
            ffglex::ScopedFramebufferBinding binding(gradient.GetFramebufferId());
            gradient.ApplyViewport();
            quad.Draw();
        }
        ffglex::ScopedProgramUse use(physicsProgram.GetProgramId());
        ffglex::ScopedTextureUnits units;
        setInputs(physicsProgram, units, step);
        units.Bind(3, gradient.GetTextureId());
        physicsProgram.SetUniformInt("gradTex", 3);
        physicsProgram.SetUniform("gradTexel", 1.0f / (kWidth + 2 * kMargin), 1.0f / (kHeight + 2 * kMargin));
        physicsProgram.SetUniform("gradMargin", static_cast<float>(kMargin));
        ffglex::ScopedFramebufferBinding binding(actualBoth.GetFramebufferId());
        actualBoth.ApplyViewport();
        quad.Draw();
    }

    std::string reference;
    ffglex::ShaderProgram referenceProgram;
    ffglex::ShaderProgram physicsProgram;
    ffglex::ShaderProgram gradientProgram;
    ffglex::RenderTarget gradient;
    ffglex::FullScreenQuad quad;
    GLuint field = 0;
    ffglex::RenderTarget springHistory[2];
    ffglex::RenderTarget physicsHistory[2];
    int newest = 0;
    ffglex::RenderTarget expectedSpring, expectedPhysics, actualSpring, actualPhysics;
    ffglex::PairFramebuffer actualBoth;
};

TEST_F(PhysicsReference, GradientPassAndOneDrawWriteWhatTheTwoDrawsDid)
{
    // Sums of the window taps in another order and the filtering of the
    // gradient instead of the signal round differently; a wrong tap, weight
    // or border moves the results by far more (the border alone by 0.1 and
    // more before the gradient target had its margin).
    constexpr float kTolerance = 1e-4f;
    float largest = 0.0f;
    // Warm-up frames, uneven frame steps and a doubled inertia on the way.
    const Step steps[] = {{1 / 60.0f, 0, 1}, {1 / 60.0f, 0, 1}, {1 / 30.0f, 1, 1}, {1 / 60.0f, 1, 1},
                          {1 / 15.0f, 1, 1}, {1 / 60.0f, 1, 2}, {1 / 45.0f, 1, 2}, {1 / 60.0f, 1, 2}};
    float largestVelocity = 0.0f;
    for (int frame = 0; frame < static_cast<int>(std::size(steps)); ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        glDeleteTextures(1, &field);
        const std::vector<float> texels = discField(frame);
        field = makeTexture(kWidth, kHeight, GL_RGBA16F, GL_RGBA, GL_FLOAT, texels.data());

        drawReference(expectedSpring, expectedPhysics, steps[frame]);
        drawCurrent(steps[frame]);
        ASSERT_TRUE(glOk());
        const std::vector<float> physics = readFloats(expectedPhysics);
        for (size_t i = 0; i < physics.size(); i += 4)
            largestVelocity = std::max({largestVelocity, std::fabs(physics[i]), std::fabs(physics[i + 1])});
        for (const auto& [expected, actual, what] :
             {std::make_tuple(&expectedSpring, &actualSpring, "spring pair"),
              std::make_tuple(&expectedPhysics, &actualPhysics, "physics pair")}) {
            const Difference d = compareFloats(readFloats(*expected), readFloats(*actual), kWidth, kHeight);
            EXPECT_LE(d.largest, kTolerance) << what << " at (" << d.x << ", " << d.y << ") component "
                                             << d.component;
            largest = std::max(largest, d.largest);
        }

        // The history moves on as the framework's does, in half floats.
        drawReference(springHistory[1 - newest], physicsHistory[1 - newest], steps[frame]);
        newest = 1 - newest;
    }
    // The discs must really move the body, or the comparison would prove little.
    EXPECT_GT(largestVelocity, 0.1f);
    std::printf("largest difference from the reference: %g\n", static_cast<double>(largest));
}

} // namespace
} // namespace vesktest
