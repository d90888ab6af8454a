// The debris simulation rule by rule, through the probe module's plugMain:
// pieces are placed in the simulation state ("Place_Pieces"), the frames are
// driven with synthetic inputs at a fixed host step, and the state of all 96
// pieces is read back after every frame ("Debris_State"). Pieces also spawn
// by themselves from a moving body, as they do in the effect.

#include "FrameworkTestSupport.h"
#include "GLFixture.h"
#include "SyntheticInput.h"
#include "programs/kit/InputTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using fwtest::Driver;
using fwtest::Pixel;

// The state of one piece as the simulation keeps it (S0..S3).
struct Piece {
    float x = 0, y = 0, vx = 0, vy = 0;                // S0
    float life = 0, gravity = 0, angle = 0, spin = 0;  // S1
    float size = 0, phase = 0, spawned = 0, lifeScale = 0; // S2
    float z = 0, zVel = 0, tilt = 0, tiltSpeed = 0;   // S3

    bool alive() const { return life > 0.0f; }
};

// A piece at rest in mid-air with a full life, to be moved as a scene needs.
Piece restingPiece(float x, float y)
{
    Piece p;
    p.x = x;
    p.y = y;
    p.life = 1.0f;
    p.size = 0.02f;
    p.lifeScale = 1.0f;
    return p;
}

constexpr float kStep = 1.0f / 15.0f; // the longest frame step the simulation takes

enum View { kChecker = 6, kFlat = 8 };

// Wide, low outputs keep every frame cheap: the field is 480 wide with a
// height from the output's aspect (16 at the least, here), and the debris
// draw costs per output pixel.
constexpr int kWideW = 480, kWideH = 16;

// One probe instance with debris on, fed a picture frame by frame at a fixed
// host step, every frame checked for success, GL state and GL errors. A
// cleanup object: a failed assertion still leaves no instance behind.
class Scene {
public:
    Scene() = default;
    ~Scene() { stop(); }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    testing::AssertionResult start(int width, int height, const std::string& material, int view)
    {
        std::string error;
        if (!host.start(width, height, error))
            return testing::AssertionFailure() << error;
        if (!host.setOption("Material", material) || !host.set("Debris", 1.0f) ||
            !host.set("Probe", static_cast<float>(view)))
            return testing::AssertionFailure() << "parameters refused";
        return testing::AssertionSuccess();
    }
    void stop()
    {
        host.stop();
        input.release();
    }

    Driver& driver() { return host; }

    void show(const hostkit::RGBAImage& picture)
    {
        std::string error;
        input.release();
        ASSERT_TRUE(input.upload(picture, error)) << error;
    }

    // Pieces are written into the state before the next frame's step.
    void place(const std::vector<std::pair<int, Piece>>& pieces)
    {
        std::ostringstream text;
        text.precision(9);
        for (const auto& [index, p] : pieces)
            text << index << ' ' << p.x << ' ' << p.y << ' ' << p.vx << ' ' << p.vy << ' ' << p.life << ' '
                 << p.gravity << ' ' << p.angle << ' ' << p.spin << ' ' << p.size << ' ' << p.phase << ' '
                 << p.spawned << ' ' << p.lifeScale << ' ' << p.z << ' ' << p.zVel << ' ' << p.tilt << ' '
                 << p.tiltSpeed << ";";
        EXPECT_TRUE(host.setText("Place_Pieces", text.str()));
    }

    // One frame; returns the state of every piece after it.
    std::vector<Piece> frame()
    {
        clock += kStep;
        EXPECT_TRUE(host.frame({input.descriptor()}, clock).succeeded());
        EXPECT_EQ(host.stateChanges(), "");
        EXPECT_EQ(host.glErrors(), "");
        return pieces();
    }

    std::vector<Piece> pieces() const
    {
        std::vector<Piece> all;
        std::istringstream text(host.text("Debris_State"));
        int index = 0;
        Piece p;
        while (text >> index >> p.x >> p.y >> p.vx >> p.vy >> p.life >> p.gravity >> p.angle >> p.spin >> p.size >>
               p.phase >> p.spawned >> p.lifeScale >> p.z >> p.zVel >> p.tilt >> p.tiltSpeed)
            all.push_back(p);
        return all;
    }

private:
    Driver host{fwtest::probeModule()};
    hostkit::InputTexture input;
    double clock = 10.0;
};

hostkit::RGBAImage emptyPicture(int width, int height) { return fwtest::flatPicture(width, height, {0, 0, 0, 0}); }

TEST(DebrisScene, WithEveryPieceDeadTheDebrisDrawScalesTheEffectPictureLikeTheBlit)
{
    // At half render scale the debris draw does the up-scaling the blit does
    // without debris. The probe's checker makes every output pixel a mix of
    // four half-size pixels, so a draw at another size or with other filter
    // positions shows. Nothing can spawn from an empty input.
    constexpr int kW = 480, kH = 32;
    Scene withDebris, without;
    ASSERT_TRUE(withDebris.start(kW, kH, "Solid", kChecker));
    ASSERT_TRUE(without.start(kW, kH, "None", kChecker));
    ASSERT_TRUE(withDebris.driver().setOption("Render_Scale", "50%"));
    ASSERT_TRUE(without.driver().setOption("Render_Scale", "50%"));
    withDebris.show(emptyPicture(32, 18));
    without.show(emptyPicture(32, 18));
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const std::vector<Piece> pieces = withDebris.frame();
        EXPECT_TRUE(without.frame().empty()) << "no debris state without a material";
        ASSERT_EQ(pieces.size(), 96u) << "the debris passes did not run";
        EXPECT_EQ(std::count_if(pieces.begin(), pieces.end(), [](const Piece& p) { return p.alive(); }), 0);

        const fwtest::FloatImage expected = without.driver().read();
        const fwtest::FloatImage actual = withDebris.driver().read();
        float largest = 0.0f;
        for (size_t i = 0; i < expected.values.size(); ++i)
            largest = std::max(largest, std::fabs(actual.values[i] - expected.values[i]));
        // Both filter the same 8-bit picture at the same positions.
        EXPECT_LE(largest, 1e-5f);
        if (HasFailure()) {
            fwtest::saveImage("debris_dead_expected.png", expected);
            fwtest::saveImage("debris_dead_actual.png", actual);
            break;
        }
    }
    withDebris.stop();
    without.stop();
    EXPECT_TRUE(vesktest::glOk());
}

TEST(DebrisScene, FallingPieceRestsOnTheFloorOnlyWithGround)
{
    struct Case {
        float ground;
        bool rests;
    };
    // "Ground" at 0.5 is off: the floor needs more.
    for (const Case c : {Case{1.0f, true}, Case{0.5f, false}}) {
        SCOPED_TRACE("Ground " + std::to_string(c.ground));
        Scene scene;
        ASSERT_TRUE(scene.start(kWideW, kWideH, "Solid", kFlat));
        ASSERT_TRUE(scene.driver().set("Ground", c.ground));
        scene.show(emptyPicture(32, 18));
        scene.frame();

        Piece drop = restingPiece(0.5f, 0.2f);
        drop.gravity = 4.9f;
        drop.lifeScale = 1.4f; // 3.1 s of life: it outlives the scene
        scene.place({{0, drop}});
        const float floorY = 0.03f + drop.size * 0.5f;
        float lowest = 1.0f;
        std::vector<float> heights;
        for (int f = 0; f < 18; ++f) {
            const std::vector<Piece> pieces = scene.frame();
            ASSERT_EQ(pieces.size(), 96u);
            if (!pieces[0].alive())
                break;
            heights.push_back(pieces[0].y);
            lowest = std::min(lowest, pieces[0].y);
        }
        const std::vector<Piece> after = scene.pieces();
        if (c.rests) {
            ASSERT_TRUE(after[0].alive());
            EXPECT_NEAR(lowest, floorY, 1e-6f) << "never below the floor";
            // At 1/15 s per frame gravity gives a resting piece more speed in
            // one step than the bounce settles, so it keeps hopping, but by
            // less than 0.005 of the frame height.
            for (size_t f = heights.size() - 6; f < heights.size(); ++f) {
                EXPECT_GE(heights[f], floorY - 1e-6f) << "frame " << f;
                EXPECT_LT(heights[f], floorY + 0.005f) << "not lying on the floor, frame " << f;
            }
            EXPECT_FLOAT_EQ(after[0].x, drop.x) << "a straight drop";
        } else {
            EXPECT_FALSE(after[0].alive()) << "fell out of the frame and died";
            EXPECT_LT(lowest, floorY);
        }
        scene.stop();
    }
    EXPECT_TRUE(vesktest::glOk());
}

TEST(DebrisScene, PiecesPastTheSideWallsDieOnlyWithoutCollision)
{
    struct Case {
        float collide;
        bool walls;
    };
    for (const Case c : {Case{1.0f, true}, Case{0.0f, false}}) {
        SCOPED_TRACE("Collide " + std::to_string(c.collide));
        Scene scene;
        ASSERT_TRUE(scene.start(kWideW, kWideH, "Solid", kFlat));
        ASSERT_TRUE(scene.driver().set("Collide", c.collide));
        scene.show(emptyPicture(32, 18));
        scene.frame();

        // One piece thrown at each side wall, fast enough to be past it within
        // a frame or two.
        Piece right = restingPiece(0.8f, 0.8f);
        right.vx = 3.0f;
        Piece left = restingPiece(0.2f, 0.8f);
        left.vx = -3.0f;
        scene.place({{0, right}, {1, left}});
        std::vector<Piece> pieces;
        for (int f = 0; f < 5; ++f)
            pieces = scene.frame();
        ASSERT_EQ(pieces.size(), 96u);
        if (c.walls) {
            ASSERT_TRUE(pieces[0].alive() && pieces[1].alive()) << "the walls keep them in";
            EXPECT_LE(pieces[0].x, 1.0f);
            EXPECT_LT(pieces[0].vx, 0.0f) << "bounced off the right wall";
            EXPECT_GE(pieces[1].x, 0.0f);
            EXPECT_GT(pieces[1].vx, 0.0f) << "bounced off the left wall";
        } else {
            EXPECT_FALSE(pieces[0].alive()) << "past x = 1.2";
            EXPECT_FALSE(pieces[1].alive()) << "past x = -0.2";
        }
        scene.stop();
    }
    EXPECT_TRUE(vesktest::glOk());
}

TEST(DebrisScene, LightPiecesPassThroughTheBodyWhateverCollideSays)
{
    // A still disc in the middle; a piece just inside its left rim moves
    // right, into the body. A colliding piece is turned back out, a "Light" piece
    // (no collision in its material row) flies on.
    constexpr int kW = 240, kH = 30;
    struct Case {
        const char* material;
        float collide;
        bool turnedBack;
    };
    const Case cases[] = {{"Light", 1.0f, false}, {"Solid", 1.0f, true}, {"Solid", 0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.material) + ", Collide " + std::to_string(c.collide));
        Scene scene;
        ASSERT_TRUE(scene.start(kW, kH, c.material, kFlat));
        ASSERT_TRUE(scene.driver().set("Collide", c.collide));
        constexpr float kRadius = 0.35f; // of the picture height
        scene.show(vesktest::discPicture(kW, kH, {{0.5f, 0.5f, kRadius}}));
        for (int f = 0; f < 4; ++f) // past the warm-up of the field and physics
            scene.frame();

        // Close to the rim, where the field's wide blur still has a slope to
        // give the surface a normal.
        Piece piece = restingPiece(0.5f - 0.85f * kRadius * kH / kW, 0.5f);
        piece.vx = 0.2f;
        piece.life = 0.8f; // old enough to collide
        scene.place({{0, piece}});
        const std::vector<Piece> pieces = scene.frame();
        ASSERT_EQ(pieces.size(), 96u);
        ASSERT_TRUE(pieces[0].alive());
        if (c.turnedBack) {
            EXPECT_LT(pieces[0].vx, 0.0f);
        } else {
            EXPECT_GT(pieces[0].vx, 0.0f);
        }
        scene.stop();
    }
    EXPECT_TRUE(vesktest::glOk());
}

TEST(DebrisScene, OnlyAPieceFlyingAtTheCameraIsDrawnOverTheEffectPicture)
{
    // The probe's effect picture is one opaque colour: a piece behind it is
    // hidden, one in front shows. Depth z < -0.05 is "in front".
    constexpr int kW = 160, kH = 90;
    Scene scene;
    ASSERT_TRUE(scene.start(kW, kH, "Sand Dust", kFlat));
    scene.show(emptyPicture(32, 18));
    scene.frame();
    const float depths[] = {-0.5f, -0.04f, 0.5f};
    std::vector<std::pair<int, Piece>> placed;
    for (int i = 0; i < 3; ++i) {
        Piece p = restingPiece(0.25f + 0.25f * static_cast<float>(i), 0.5f);
        p.size = 0.06f;
        p.z = depths[i];
        placed.emplace_back(i, p);
    }
    scene.place(placed);
    const std::vector<Piece> pieces = scene.frame();
    ASSERT_EQ(pieces.size(), 96u);
    const fwtest::FloatImage out = scene.driver().read();
    const Pixel flat = {0.2f, 0.4f, 0.6f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("z " + std::to_string(depths[i]));
        ASSERT_TRUE(pieces[static_cast<size_t>(i)].alive());
        // Where the perspective puts the piece's centre.
        const float persp = 2.0f / std::max(2.0f + depths[i], 0.35f);
        const float u = 0.5f + (pieces[static_cast<size_t>(i)].x - 0.5f) * persp;
        const Pixel p = out.at(static_cast<int>(u * kW), kH / 2);
        float difference = 0.0f;
        for (int k = 0; k < 4; ++k)
            difference = std::max(difference, std::fabs(p[static_cast<size_t>(k)] - flat[static_cast<size_t>(k)]));
        if (depths[i] < -0.05f)
            EXPECT_GT(difference, 0.1f) << "the piece in front is not drawn";
        else
            EXPECT_LT(difference, 1e-5f) << "a piece behind shows through the opaque picture";
    }
    if (HasFailure())
        fwtest::saveImage("debris_depth.png", out);
    scene.stop();
    EXPECT_TRUE(vesktest::glOk());
}

TEST(DebrisScene, ResizeKeepsLivingPiecesWhereTheyAre)
{
    // Two instances fed the same frames; one has its output made twice as
    // large (same aspect, so the field and the frame step are kept) before
    // the last frame. The
    // pieces must carry on exactly as in the instance that was not resized.
    Scene resized, kept;
    for (Scene* scene : {&resized, &kept}) {
        ASSERT_TRUE(scene->start(kWideW / 2, kWideH, "Solid", kFlat));
        scene->show(emptyPicture(32, 18));
        scene->frame();
        Piece a = restingPiece(0.3f, 0.6f);
        a.vx = 0.2f;
        a.vy = 0.1f;
        Piece b = restingPiece(0.7f, 0.4f);
        b.vx = -0.1f;
        scene->place({{3, a}, {40, b}});
        scene->frame();
    }
    std::string error;
    ASSERT_TRUE(resized.driver().resize(kWideW, 2 * kWideH, error).succeeded()) << error;
    const std::vector<Piece> after = resized.frame();
    const std::vector<Piece> expected = kept.frame();
    ASSERT_EQ(after.size(), 96u);
    ASSERT_EQ(expected.size(), 96u);
    for (int i : {3, 40}) {
        SCOPED_TRACE("piece " + std::to_string(i));
        const Piece& p = after[static_cast<size_t>(i)];
        const Piece& q = expected[static_cast<size_t>(i)];
        EXPECT_TRUE(p.alive());
        EXPECT_FLOAT_EQ(p.x, q.x);
        EXPECT_FLOAT_EQ(p.y, q.y);
        EXPECT_FLOAT_EQ(p.life, q.life);
    }
    resized.stop();
    kept.stop();
    EXPECT_TRUE(vesktest::glOk());
}

TEST(DebrisScene, GasFirePiecesThrownOffAMovingBodyRise)
{
    // A textured disc runs right for half a second and stops; "Gas Fire"
    // pieces break off its moving outline. Every piece has a negative
    // gravity, and once drag has eaten the throw, they move up.
    constexpr int kW = 240, kH = 30;
    Scene scene;
    ASSERT_TRUE(scene.start(kW, kH, "Gas Fire", kFlat));
    const float speed = 0.6f; // uv per second
    int spawned = 0, notRising = 0;
    std::vector<float> age(96, 0.0f);
    std::vector<Piece> pieces;
    for (int f = 0; f < 17; ++f) {
        const float u = 0.3f + speed * kStep * static_cast<float>(std::min(f, 8));
        scene.show(vesktest::discPicture(kW, kH, {{u, 0.5f, 0.3f}}));
        pieces = scene.frame();
        ASSERT_EQ(pieces.size(), 96u);
        for (size_t i = 0; i < pieces.size(); ++i) {
            const Piece& p = pieces[i];
            if (p.spawned > 0.5f) {
                ++spawned;
                age[i] = 0.0f;
            } else if (p.alive()) {
                age[i] += kStep;
            }
            notRising += p.alive() && p.gravity >= 0.0f ? 1 : 0;
        }
    }
    EXPECT_GE(spawned, 5) << "hardly any pieces broke off the moving disc";
    EXPECT_EQ(notRising, 0) << "live pieces over all frames without a negative gravity";
    float sum = 0.0f;
    int old = 0;
    for (size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].alive() && age[i] >= 0.5f) {
            sum += pieces[i].vy;
            ++old;
        }
    std::printf("[ measured ] %d pieces spawned, %d older than 0.5 s, their mean vertical speed %.3f uv/s\n", spawned,
                old, old ? sum / static_cast<float>(old) : 0.0f);
    ASSERT_GE(old, 3);
    EXPECT_GT(sum / static_cast<float>(old), 0.1f);
    scene.stop();
    EXPECT_TRUE(vesktest::glOk());
}

} // namespace
