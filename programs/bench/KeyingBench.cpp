// vesk-keying-bench: how well and how fast Vesk Alpha keys, against known
// truth and beside OpenCV's MOG2 and KNN background subtractors, on clips it
// makes itself: the built-in performer over a textured room seen by a static
// camera (camera noise, slow lighting drift, an auto-exposure step, a cast
// shadow), the same with the performer stopping and standing still, and
// over an unevenly lit green screen with spill on the performer's edges.
// Prints per clip the F-measure (matte above 0.5), the mean absolute alpha
// error, the spill left (chroma) and milliseconds per frame, then what the
// keyer costs at 1920 x 1080 beside Vesk Goo and the pass-through module.
// Figures, not a test: nothing here passes or fails.
//
//   vesk-keying-bench [--size WxH] [--picture keying.png] [--perf-frames N]
//                     [--param NAME=VALUE]... [--clip N] [--errors]
// --param sets the keyer's parameters for every clip, --clip runs only clip N
// (1..3; 0 all, more than 3 none: the timing alone), --perf-frames 0 skips
// the timing, --errors writes beside the picture where the keyer was wrong.

#include "platform/Platform.h"
#include "programs/kit/FrameDriver.h"
#include "programs/kit/HeadlessGL.h"
#include "programs/kit/InputTexture.h"
#include "programs/kit/Module.h"
#include "testinput/ImageIO.h"
#include "testinput/TestInput.h"

#include "gltoolkit/GL.h"

#include <opencv2/core.hpp>
#include <opencv2/video/background_segm.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- the clips

float hash2(int x, int y)
{
    // Mixes the two coordinates in unsigned 32-bit arithmetic, where overflow wraps by definition,
    // so negative or large inputs are fine. It keeps 24 bits and divides by 16777215, so the
    // result lies in [0, 1] inclusive. The same (x, y) always gives the same value, which keeps
    // every clip identical from run to run.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393U + static_cast<std::uint32_t>(y) * 668265263U;
    h = (h ^ (h >> 13U)) * 1274126177U;
    return static_cast<float>((h ^ (h >> 16U)) & 0xffffffU) / 16777215.0f;
}

// Value noise: hashes the four lattice corners around (x, y) and blends them with the smoothstep
// weight 3f² − 2f³, so the result is continuous across cell borders and stays within [0, 1].
// Example: at x = 2.5, y = 7.0 the weights are ux = 0.5 and uy = 0, which gives the midpoint of
// hash2(2, 7) and hash2(3, 7).
float smoothNoise(float x, float y)
{
    const int xi = static_cast<int>(std::floor(x));
    const int yi = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(xi);
    const float fy = y - static_cast<float>(yi);
    const float ux = fx * fx * (3.0f - 2.0f * fx);
    const float uy = fy * fy * (3.0f - 2.0f * fy);
    const float a = hash2(xi, yi), b = hash2(xi + 1, yi), c = hash2(xi, yi + 1), d = hash2(xi + 1, yi + 1);
    // Expanded bilinear blend: a + (b − a)ux + (c − a)uy + (a − b − c + d)ux·uy equals
    // lerp(lerp(a, b, ux), lerp(c, d, ux), uy).
    return a + (b - a) * ux + (c - a) * uy + (a - b - c + d) * ux * uy;
}

struct Rgb {
    float r = 0, g = 0, b = 0;
};

// A room: patterned wallpaper, a door, a picture, a plant, a wooden floor.
Rgb room(float u, float v, float aspect)
{
    // x runs from 0 to aspect, so shapes placed by x keep their proportions at any frame width.
    // Things on the right are placed by measuring back from aspect.
    const float x = u * aspect;
    Rgb c;
    // The bottom 0.24 of the frame is floor. floor(v * 40) numbers the planks, giving planks 0 to
    // 9 below the wall. The fmod test darkens the lowest 6% of each plank as a seam.
    if (v < 0.24f) {
        // Floor planks (v up from the bottom).
        const float plank = std::floor(v * 40.0f);
        // The grain noise runs along the plank in x, offset by plank * 7 so that neighbouring
        // planks differ. Each plank also gets its own tint from hash2(plank, 3), between 0.9 and
        // 1.0 before the 0.85 scale.
        const float grain = smoothNoise(x * 30.0f, plank * 7.0f) * 0.25f + 0.85f * (0.9f + 0.1f * hash2(static_cast<int>(plank), 3));
        c = {0.45f * grain, 0.3f * grain, 0.18f * grain};
        if (std::fmod(v * 40.0f, 1.0f) < 0.06f)
            c = {0.2f, 0.13f, 0.08f};
    } else {
        // Vertical wallpaper stripes from sin(x * 60), mapped into [0, 1]. The blot noise adds
        // slow patches, so the wall has texture at two scales.
        const float stripe = 0.5f + 0.5f * std::sin(x * 60.0f);
        const float blot = smoothNoise(x * 9.0f, v * 9.0f);
        c = {0.62f + 0.08f * stripe + 0.1f * blot, 0.58f + 0.05f * stripe + 0.08f * blot, 0.5f + 0.04f * stripe};
        // A door on the left.
        if (x > 0.12f && x < 0.42f && v > 0.24f && v < 0.86f) {
            // The inner panel rectangle is darkened by 10% against the rest of the door.
            const float panel = (std::fabs(x - 0.27f) < 0.11f && std::fabs(v - 0.62f) < 0.17f) ? 0.9f : 1.0f;
            c = {0.32f * panel, 0.22f * panel, 0.16f * panel};
        }
        // A framed picture on the right.
        if (x > aspect - 0.55f && x < aspect - 0.2f && v > 0.58f && v < 0.82f) {
            // The frame is the 0.02-wide border inside the picture's rectangle: within 0.02 of
            // either side in x, or of the top or bottom in v.
            const bool frame = x < aspect - 0.53f || x > aspect - 0.22f || v < 0.6f || v > 0.8f;
            c = frame ? Rgb{0.15f, 0.12f, 0.1f}
                      : Rgb{0.2f + 0.5f * smoothNoise(x * 14.0f, v * 14.0f), 0.35f, 0.6f * smoothNoise(x * 6.0f, v * 6.0f + 4.0f)};
        }
        // A plant.
        const float px = x - (aspect - 0.12f), py = v - 0.38f;
        // An ellipse centred at (aspect − 0.12, 0.38) with half-widths of 0.1 in x and about 0.173
        // in v. This branch runs only at v ≥ 0.24, so the floor line cuts the ellipse off at its
        // bottom.
        if (px * px / 0.01f + py * py / 0.03f < 1.0f)
            c = {0.12f, 0.35f + 0.2f * smoothNoise(x * 40.0f, v * 40.0f), 0.1f};
    }
    return c;
}

// A standard normal deviate from a counter (Box-Muller on two hashes).
struct Noise {
    // Fixed seed, so each ClipMaker draws the same noise sequence on every run. The state must not
    // be zero, because the xorshift steps below would then stay at zero.
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    float uniform()
    {
        // Xorshift64 with shifts 13, 7 and 17: each call advances the state once.
        state ^= state << 13U;
        state ^= state >> 7U;
        state ^= state << 17U;
        // The top 24 bits (0 to 16777215) plus 1, over 16777217, give a value strictly between 0
        // and 1. That keeps the log in normal() finite.
        return static_cast<float>((state >> 40U) + 1U) / 16777217.0f;
    }
    // Box-Muller cosine branch: sqrt(−2 ln u1) · cos(2π u2). Each call uses two uniforms and
    // returns one standard normal value.
    float normal() { return std::sqrt(-2.0f * std::log(uniform())) * std::cos(6.2831853f * uniform()); }
};

enum class ClipKind { Room, RoomStill, GreenScreen };

// How long a clip runs and from which frame it is scored. runClip times every frame but scores
// only frames from warmUp on.
struct ClipRecipe {
    const char* name;
    ClipKind kind;
    int frames;
    int warmUp; // frames not measured
};

// The first frames show the scene without the performer, as a keyer or a
// background subtractor gets them when the camera starts before the take.
constexpr int kEmptyFrames = 30;
// Frame index k stands for time k / kFps. The same time drives the performer, the lighting drift
// and the frame time handed to the module.
constexpr double kFps = 30.0;

// One generated frame. input is what the keyer sees; the other three arrays hold one value, or
// three for colour, per pixel in the same bottom-up order.
struct Frame {
    std::vector<std::uint8_t> input;      // RGBA8 opaque, bottom-up
    std::vector<float> truthAlpha;        // the performer's coverage
    std::vector<float> truthColour;       // the performer's unspilled straight colour (RGB)
    std::vector<float> spillWeight;       // how much green was cast on the performer here
};

class ClipMaker {
public:
    // The background does not change over a clip, so it is built once here. Lighting, shadow,
    // spill and noise are applied per frame in make(). Pixels are sampled at their centres, (x +
    // 0.5) / w.
    ClipMaker(const ClipRecipe& clip, int width, int height) : recipe(clip), w(width), h(height)
    {
        const float aspect = static_cast<float>(w) / static_cast<float>(h);
        background.resize(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
                const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
                if (recipe.kind == ClipKind::GreenScreen) {
                    // Brightest up left of the middle, falling off to the corners.
                    const float du = u - 0.35f, dv = v - 0.6f;
                    // Screen light falls off quadratically from (0.35, 0.6), tilts darker to the
                    // right by 0.2u, and is clamped to [0.35, 1]. Example: at the centre 1 − 0 −
                    // 0.07 = 0.93; at the corner (1, 0) it is 1 − 1.017 − 0.2, which clamps to
                    // 0.35.
                    const float light = std::clamp(1.0f - 1.3f * (du * du + dv * dv) - 0.2f * u, 0.35f, 1.0f);
                    const float cloth = 0.96f + 0.04f * smoothNoise(u * 50.0f, v * 30.0f);
                    background[static_cast<size_t>(y) * w + x] = {0.17f * light * cloth, 0.66f * light * cloth,
                                                                  0.27f * light * cloth};
                } else {
                    background[static_cast<size_t>(y) * w + x] = room(u, v, aspect);
                }
            }
        // The still-standing clip uses WalkThenStop; the other two use Walk.
        performer = testinput::PerformerClip(recipe.kind == ClipKind::RoomStill ? testinput::PerformerMotion::WalkThenStop
                                                                            : testinput::PerformerMotion::Walk);
    }

    // Builds frame `index`. The camera noise comes from the maker's own generator, so a frame's
    // noise depends on how many frames were made before it. Calls in order from 0 reproduce a clip
    // exactly.
    Frame make(int index)
    {
        Frame f;
        const size_t n = static_cast<size_t>(w) * h;
        // Every byte starts at 255, so the alpha channel stays opaque; only RGB is written below.
        f.input.assign(n * 4, 255);
        f.truthAlpha.assign(n, 0.0f);
        f.truthColour.assign(n * 3, 0.0f);
        f.spillWeight.assign(n, 0.0f);
        std::vector<std::uint8_t> person;
        // The performer appears only from kEmptyFrames on, at performer time 0. Every warmUp in
        // main is past kEmptyFrames, so the empty frames are never scored.
        const bool present = index >= kEmptyFrames;
        if (present)
            person = performer.frame(w, h, static_cast<double>(index - kEmptyFrames) / kFps);
        const double t = static_cast<double>(index) / kFps;

        // The lighting: a slow swell and a slowly turning side light; the
        // camera's auto-exposure steps down two thirds into the clip.
        const bool room = recipe.kind != ClipKind::GreenScreen;
        // Room clips only: a ±7% swell with a 7 s period, and a ±6% left-right side light with an
        // 11 s period.
        const float swell = room ? 1.0f + 0.07f * static_cast<float>(std::sin(6.2831853 * t / 7.0)) : 1.0f;
        const float side = room ? 0.06f * static_cast<float>(std::sin(6.2831853 * t / 11.0)) : 0.0f;
        // The exposure step: for the 180-frame clip, frames from 120 on are multiplied by 0.8.
        const float exposure = room && index >= (2 * recipe.frames) / 3 ? 0.8f : 1.0f;
        const float noiseSigma = room ? 0.012f : 0.008f;

        // The cast shadow: a soft ellipse on the floor to the right of the feet.
        float feetX = -1e9f, feetY = 0.0f;
        // Scans rows from the bottom (row 0, since rows are bottom-up) and stops after the first
        // row that has a pixel with alpha over 128. feetX is the mean x of that row's opaque
        // pixels. Without such a pixel, feetX stays at the −1e9 sentinel, which the shadow test
        // below reads as no shadow.
        if (present && room) {
            int lowest = h;
            float sumX = 0.0f, count = 0.0f;
            for (int y = 0; y < h && lowest == h; ++y)
                for (int x = 0; x < w; ++x)
                    if (person[(static_cast<size_t>(y) * w + x) * 4 + 3] > 128) {
                        lowest = y;
                        sumX += static_cast<float>(x);
                        count += 1.0f;
                    }
            if (count > 0.0f) {
                feetX = sumX / count;
                feetY = static_cast<float>(lowest);
            }
        }

        // The green screen's spill: the performer's outer pixels take some of
        // the screen's light.
        std::vector<float> nearScreen;
        // A separable box blur of the performer's alpha: a horizontal pass into rows, then a
        // vertical pass. nearScreen is 1 minus the blurred alpha, the share of screen around each
        // pixel. At h = 360 the radius is 4, a 9-pixel window, and reads past the edges repeat the
        // border pixel.
        if (present && !room) {
            const int radius = std::max(2, h / 90);
            std::vector<float> alpha(n), rows(n);
            for (size_t i = 0; i < n; ++i)
                alpha[i] = person[i * 4 + 3] / 255.0f;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    float s = 0.0f;
                    for (int k = -radius; k <= radius; ++k)
                        s += alpha[static_cast<size_t>(y) * w + std::clamp(x + k, 0, w - 1)];
                    rows[static_cast<size_t>(y) * w + x] = s / static_cast<float>(2 * radius + 1);
                }
            nearScreen.resize(n);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    float s = 0.0f;
                    for (int k = -radius; k <= radius; ++k)
                        s += rows[static_cast<size_t>(std::clamp(y + k, 0, h - 1)) * w + x];
                    nearScreen[static_cast<size_t>(y) * w + x] = 1.0f - s / static_cast<float>(2 * radius + 1);
                }
        }

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                Rgb bg = background[i];
                if (feetX > -1e8f) {
                    // Shadow ellipse centred 0.1h right of the feet and 0.01h above them, with
                    // radii 0.16h and 0.035h. It dims by 0.38 within d = 0.6 and fades out by d =
                    // 1.2. Example: d = 0.9 gives 1 − 0.38 · 0.5 = 0.81.
                    const float dx = (static_cast<float>(x) - feetX - 0.1f * h) / (0.16f * h);
                    const float dy = (static_cast<float>(y) - feetY - 0.01f * h) / (0.035f * h);
                    const float d = std::sqrt(dx * dx + dy * dy);
                    const float dim = 1.0f - 0.38f * (1.0f - std::clamp((d - 0.6f) / 0.6f, 0.0f, 1.0f));
                    bg = {bg.r * dim, bg.g * dim, bg.b * dim};
                }
                Rgb c = bg;
                if (present) {
                    const float a = person[i * 4 + 3] / 255.0f;
                    // The performer's pixels are premultiplied, so dividing by coverage gives the
                    // straight colour. Where a = 0 the colour is black, which avoids a division by
                    // zero.
                    Rgb fg = a > 0.0f ? Rgb{person[i * 4] / 255.0f / a, person[i * 4 + 1] / 255.0f / a,
                                            person[i * 4 + 2] / 255.0f / a}
                                      : Rgb{};
                    f.truthAlpha[i] = a;
                    f.truthColour[i * 3] = fg.r;
                    f.truthColour[i * 3 + 1] = fg.g;
                    f.truthColour[i * 3 + 2] = fg.b;
                    if (!nearScreen.empty() && a > 0.0f) {
                        // A pixel whose neighbourhood is half screen gets spill 0.8 (1.6 × 0.5).
                        // Spill pulls the colour 30% of the way, times spill, toward the screen
                        // behind it and adds 0.12 × spill of green.
                        const float spill = std::clamp(1.6f * nearScreen[i], 0.0f, 1.0f);
                        f.spillWeight[i] = spill;
                        fg = {fg.r + spill * 0.3f * (bg.r - fg.r), fg.g + spill * 0.3f * (bg.g - fg.g) + spill * 0.12f,
                              fg.b + spill * 0.3f * (bg.b - fg.b)};
                    }
                    // Straight foreground over background by coverage. The truth arrays keep the
                    // colour from before spill.
                    c = {fg.r * a + bg.r * (1.0f - a), fg.g * a + bg.g * (1.0f - a), fg.b * a + bg.b * (1.0f - a)};
                }
                // Light multiplies the whole picture: x = 0 gets 1 − side and the right edge 1 +
                // side. Noise is added per channel after the light, then the value is clamped to
                // [0, 1] and rounded to 8 bits.
                const float light = swell * (1.0f + side * (2.0f * static_cast<float>(x) / static_cast<float>(w) - 1.0f)) * exposure;
                const float channels[3] = {c.r, c.g, c.b};
                for (int k = 0; k < 3; ++k) {
                    const float value = channels[k] * light + noiseSigma * noise.normal();
                    f.input[i * 4 + k] = static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
                }
            }
        return f;
    }

private:
    ClipRecipe recipe;
    int w, h;
    std::vector<Rgb> background;
    testinput::PerformerClip performer;
    Noise noise;
};

// ---------------------------------------------------------------- scoring

struct Score {
    // Kept as doubles, summed over every scored frame of a clip. seconds and frames also count
    // warm-up frames.
    double tp = 0, fp = 0, fn = 0;
    double alphaError = 0;
    double pixels = 0;
    double spillLeft = 0, spillIn = 0, spillPixels = 0;
    double seconds = 0;
    int frames = 0;

    // F-measure is 2tp / (2tp + fp + fn), and 0 when nothing was found. Example: tp = 80, fp = 10,
    // fn = 10 gives 160 / 180 ≈ 0.889.
    double fMeasure() const { return tp > 0 ? 2.0 * tp / (2.0 * tp + fp + fn) : 0.0; }
    double precision() const { return tp > 0 ? tp / (tp + fp) : 0.0; }
    double recall() const { return tp > 0 ? tp / (tp + fn) : 0.0; }
    double meanAlphaError() const { return pixels > 0 ? alphaError / pixels : 0.0; }
    double msPerFrame() const { return frames > 0 ? 1000.0 * seconds / frames : 0.0; }
};

// Both mattes are thresholded at 0.5 for the counts. The alpha error uses the unthresholded values
// over every pixel, background included. alpha must have as many entries as truthAlpha.
void scoreMatte(Score& s, const Frame& f, const std::vector<float>& alpha)
{
    for (size_t i = 0; i < alpha.size(); ++i) {
        const bool truth = f.truthAlpha[i] > 0.5f;
        const bool said = alpha[i] > 0.5f;
        s.tp += truth && said ? 1 : 0;
        s.fp += !truth && said ? 1 : 0;
        s.fn += truth && !said ? 1 : 0;
        s.alphaError += std::fabs(alpha[i] - f.truthAlpha[i]);
    }
    s.pixels += static_cast<double>(alpha.size());
}

// Green lean g - max(r, b) of a straight colour, none below zero.
float greenLean(float r, float g, float b) { return std::max(g - std::max(r, b), 0.0f); }

// Only pixels that count: truly performer, spill of at least 0.05, and keyer alpha of at least
// 0.05, so the division by a stays well away from zero. The keyer's premultiplied output is
// unpremultiplied first. spillIn measures the input's excess green the same way, as the baseline
// the keyer started from.
void scoreSpill(Score& s, const Frame& f, const std::vector<float>& rgba)
{
    for (size_t i = 0; i < f.truthAlpha.size(); ++i) {
        if (f.truthAlpha[i] < 0.5f || f.spillWeight[i] < 0.05f || rgba[i * 4 + 3] < 0.05f)
            continue;
        const float a = rgba[i * 4 + 3];
        const float truth = greenLean(f.truthColour[i * 3], f.truthColour[i * 3 + 1], f.truthColour[i * 3 + 2]);
        const float out = greenLean(rgba[i * 4] / a, rgba[i * 4 + 1] / a, rgba[i * 4 + 2] / a);
        const float in = greenLean(f.input[i * 4] / 255.0f, f.input[i * 4 + 1] / 255.0f, f.input[i * 4 + 2] / 255.0f);
        s.spillLeft += std::max(out - truth, 0.0f);
        s.spillIn += std::max(in - truth, 0.0f);
        s.spillPixels += 1;
    }
}

// ---------------------------------------------------------------- running the keyers

struct Tile {
    std::vector<std::uint8_t> rgba; // bottom-up
};

// Writes each value as an opaque grey pixel. values must hold w × h entries.
Tile greyTile(const std::vector<float>& values, int w, int h)
{
    Tile t;
    t.rgba.resize(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < values.size(); ++i) {
        const auto v = static_cast<std::uint8_t>(std::lround(std::clamp(values[i], 0.0f, 1.0f) * 255.0f));
        t.rgba[i * 4] = t.rgba[i * 4 + 1] = t.rgba[i * 4 + 2] = v;
        t.rgba[i * 4 + 3] = 255;
    }
    return t;
}

// A premultiplied picture over a grey checkerboard.
Tile overChecker(const std::vector<float>& rgba, int w, int h)
{
    Tile t;
    t.rgba.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            // Checker squares of 12 pixels alternating 0.55 and 0.75 grey, drawn under a
            // premultiplied colour as rgb + check · (1 − a).
            const float check = ((x / 12 + y / 12) % 2) ? 0.75f : 0.55f;
            for (int k = 0; k < 3; ++k)
                t.rgba[i * 4 + k] = static_cast<std::uint8_t>(
                    std::lround(std::clamp(rgba[i * 4 + k] + check * (1.0f - rgba[i * 4 + 3]), 0.0f, 1.0f) * 255.0f));
            t.rgba[i * 4 + 3] = 255;
        }
    return t;
}

// tiles is filled only when the clip reaches its picture frame. writeSheet skips any result that
// does not have exactly four tiles.
struct ClipResult {
    ClipRecipe recipe;
    Score ours, mog2, knn;
    std::vector<Tile> tiles; // input, truth, ours, MOG2 at the picture frame
    Tile errorTile;          // ours against the truth there
};

struct Setting {
    std::string name;
    float value;
};

// One clip: a fresh driver is started at w × h. Green-screen clips first switch Mode to Chroma, so
// the --param settings apply on top of that mode. On any failure it returns false with the reason
// in `error`.
bool runClip(const hostkit::Module& alpha, const ClipRecipe& recipe, int w, int h, int pictureFrame,
             const std::vector<Setting>& settings, ClipResult& result, std::string& error)
{
    result.recipe = recipe;
    ClipMaker maker(recipe, w, h);
    hostkit::FrameDriver driver(alpha);
    if (!driver.start(w, h, error))
        return false;
    if (recipe.kind == ClipKind::GreenScreen && !driver.setOption("Mode", "Chroma")) {
        error = "no Chroma mode";
        return false;
    }
    for (const Setting& setting : settings)
        if (!driver.set(setting.name, setting.value)) {
            error = "cannot set " + setting.name;
            return false;
        }
    cv::Ptr<cv::BackgroundSubtractor> mog2 = cv::createBackgroundSubtractorMOG2();
    cv::Ptr<cv::BackgroundSubtractor> knn = cv::createBackgroundSubtractorKNN();
    hostkit::InputTexture texture;
    cv::Mat bgr(h, w, CV_8UC3), mask;

    for (int k = 0; k < recipe.frames; ++k) {
        const Frame f = maker.make(k);
        hostkit::RGBAImage image(w, h);
        image.pixels = f.input;
        if (!texture.upload(image, error))
            return false;
        // Waits for the texture upload before starting the clock, and again after the frame, so
        // ourSeconds covers this frame's GPU work and nothing else.
        glFinish();
        double start = platform::monotonicSeconds();
        const hostkit::Reply reply = driver.frame({texture.descriptor()}, static_cast<double>(k) / kFps);
        glFinish();
        const double ourSeconds = platform::monotonicSeconds() - start;
        if (!reply.succeeded()) {
            error = "process frame failed at frame " + std::to_string(k);
            return false;
        }
        // Four floats per pixel; alpha is read at i * 4 + 3 below.
        const std::vector<float> out = driver.readFloat();

        // OpenCV takes BGR. Row y of the Mat receives row y of the bottom-up buffer, so the
        // subtractors' masks line up with the truth arrays.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                cv::Vec3b& p = bgr.at<cv::Vec3b>(y, x);
                p[0] = f.input[i * 4 + 2];
                p[1] = f.input[i * 4 + 1];
                p[2] = f.input[i * 4];
            }
        // Shadows (127) count as background: that is what they are for.
        auto subtract = [&](cv::BackgroundSubtractor& subtractor, double& seconds) {
            // The subtractors' masks mark foreground 255 and shadows 127. Only values over 200
            // count as performer.
            const double begin = platform::monotonicSeconds();
            subtractor.apply(bgr, mask);
            seconds = platform::monotonicSeconds() - begin;
            std::vector<float> values(static_cast<size_t>(w) * h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    values[static_cast<size_t>(y) * w + x] = mask.at<std::uint8_t>(y, x) > 200 ? 1.0f : 0.0f;
            return values;
        };
        double mogSeconds = 0, knnSeconds = 0;
        // Both subtractors see every frame, the empty ones too, and learn the background from them
        // as the keyer does.
        const std::vector<float> mogMatte = subtract(*mog2, mogSeconds);
        const std::vector<float> knnMatte = subtract(*knn, knnSeconds);

        std::vector<float> ourAlpha(static_cast<size_t>(w) * h);
        for (size_t i = 0; i < ourAlpha.size(); ++i)
            ourAlpha[i] = out[i * 4 + 3];
        // Scores only frames from warmUp on. The timing below adds every frame.
        if (k >= recipe.warmUp) {
            scoreMatte(result.ours, f, ourAlpha);
            scoreMatte(result.mog2, f, mogMatte);
            scoreMatte(result.knn, f, knnMatte);
            if (recipe.kind == ClipKind::GreenScreen)
                scoreSpill(result.ours, f, out);
        }
        // Time per frame from the start: a keyer pays while it learns too.
        result.ours.seconds += ourSeconds;
        result.mog2.seconds += mogSeconds;
        result.knn.seconds += knnSeconds;
        ++result.ours.frames;
        ++result.mog2.frames;
        ++result.knn.frames;

        // The picture frames (130, 225 and 70) lie after each clip's warm-up and before its end.
        // Tiles are stored as input, truth, ours and MOG2, the column order of the sheet.
        if (k == pictureFrame) {
            Tile input;
            input.rgba = f.input;
            result.tiles.push_back(input);
            result.tiles.push_back(greyTile(f.truthAlpha, w, h));
            result.tiles.push_back(recipe.kind == ClipKind::GreenScreen ? overChecker(out, w, h) : greyTile(ourAlpha, w, h));
            result.tiles.push_back(greyTile(mogMatte, w, h));
            // Where ours is wrong: missed performer red, background taken blue.
            Tile errors = greyTile(f.truthAlpha, w, h);
            for (size_t i = 0; i < ourAlpha.size(); ++i) {
                const bool truth = f.truthAlpha[i] > 0.5f, said = ourAlpha[i] > 0.5f;
                if (truth != said) {
                    errors.rgba[i * 4] = truth ? 255 : 0;
                    errors.rgba[i * 4 + 1] = 0;
                    errors.rgba[i * 4 + 2] = truth ? 0 : 255;
                }
            }
            result.errorTile = errors;
        }
    }
    texture.release();
    driver.stop();
    return true;
}

// Median milliseconds per frame of each module on its picture, the GPU
// finished every frame. The modules take turns frame by frame, so a load
// that comes and goes on the machine weighs on all of them alike.
std::vector<double> timeModules(const std::vector<const hostkit::Module*>& modules,
                                const std::vector<const hostkit::RGBAImage*>& pictures, int frames, std::string& error)
{
    // One RGBA8 driver and texture per module. Any start or upload failure returns an empty
    // vector, which the caller catches by checking the size.
    const size_t n = modules.size();
    std::vector<std::unique_ptr<hostkit::FrameDriver>> drivers;
    std::vector<hostkit::InputTexture> textures(n);
    std::vector<std::vector<double>> times(n);
    for (size_t m = 0; m < n; ++m) {
        drivers.push_back(std::make_unique<hostkit::FrameDriver>(*modules[m], hostkit::FrameDriver::Format::RGBA8));
        if (!drivers[m]->start(pictures[m]->width, pictures[m]->height, error) || !textures[m].upload(*pictures[m], error))
            return {};
    }
    // Five untimed rounds, then `frames` timed ones. Taking the element at size / 2 gives the
    // upper median for an even count: with 20 frames, index 10 of the sorted times.
    for (int k = 0; k < frames + 5; ++k)
        for (size_t m = 0; m < n; ++m) {
            glFinish();
            const double start = platform::monotonicSeconds();
            drivers[m]->frame({textures[m].descriptor()}, static_cast<double>(k) / kFps);
            glFinish();
            if (k >= 5)
                times[m].push_back(1000.0 * (platform::monotonicSeconds() - start));
        }
    std::vector<double> medians;
    for (size_t m = 0; m < n; ++m) {
        std::sort(times[m].begin(), times[m].end());
        medians.push_back(times[m][times[m].size() / 2]);
        textures[m].release();
        drivers[m]->stop();
    }
    return medians;
}

// Rows of four tiles, scaled down by `shrink`, first row at the top.
bool writeSheet(const std::string& path, const std::vector<ClipResult>& results, int w, int h, int shrink,
                std::string& error)
{
    // Tiles are w / shrink by h / shrink, with a 4-pixel white gap around each. Example: 640 × 360
    // at shrink 2 gives 320 × 180 tiles; three rows make a 1300 × 556 sheet.
    const int tw = w / shrink, th = h / shrink, gap = 4;
    std::vector<const ClipResult*> rows;
    for (const ClipResult& r : results)
        if (r.tiles.size() == 4)
            rows.push_back(&r);
    const int sheetW = 4 * tw + 5 * gap;
    const int sheetH = static_cast<int>(rows.size()) * (th + gap) + gap;
    std::vector<std::uint8_t> sheet(static_cast<size_t>(sheetW) * sheetH * 4, 255);
    for (size_t row = 0; row < rows.size(); ++row)
        for (int col = 0; col < 4; ++col) {
            const Tile& tile = rows[row]->tiles[static_cast<size_t>(col)];
            const int x0 = gap + col * (tw + gap);
            // Bottom-up: the first row sits at the top of the sheet.
            const int y0 = sheetH - static_cast<int>(row + 1) * (th + gap);
            for (int y = 0; y < th; ++y)
                for (int x = 0; x < tw; ++x) {
                    int sum[4] = {0, 0, 0, 0};
                    for (int dy = 0; dy < shrink; ++dy)
                        for (int dx = 0; dx < shrink; ++dx) {
                            // Averages each shrink × shrink block of the tile. Integer division
                            // rounds the mean down.
                            const size_t i = (static_cast<size_t>(y * shrink + dy) * w + x * shrink + dx) * 4;
                            for (int k = 0; k < 4; ++k)
                                sum[k] += tile.rgba[i + static_cast<size_t>(k)];
                        }
                    const size_t o = (static_cast<size_t>(y0 + y) * sheetW + x0 + x) * 4;
                    for (int k = 0; k < 4; ++k)
                        sheet[o + static_cast<size_t>(k)] = static_cast<std::uint8_t>(sum[k] / (shrink * shrink));
                }
        }
    return testinput::writePng(path, sheetW, sheetH, sheet.data(), error);
}

// Accepts "640x360"-style text with both sides from 16 to 4096. A rejected size falls through to
// the usage message.
bool parseSize(const char* text, int& w, int& h) { return std::sscanf(text, "%dx%d", &w, &h) == 2 && w >= 16 && h >= 16 && w <= 4096 && h <= 4096; }

} // namespace

int main(int argc, char** argv)
{
    // Defaults: 640 × 360 clips, 20 timed frames, all clips. The module paths are fixed when the
    // program is built.
    int w = 640, h = 360, perfFrames = 20;
    std::string picture;
    std::vector<Setting> settings;
    int onlyClip = 0;
    bool errorMaps = false;
    std::string alphaPath = VESK_ALPHA_MODULE_PATH, gooPath = VESK_GOO_MODULE_PATH, passPath = VESK_PASSTHROUGH_MODULE_PATH;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // An option whose value is missing or invalid matches no branch and ends in the usage
        // message with exit code 2.
        if (arg == "--size" && hasValue && parseSize(argv[i + 1], w, h))
            ++i;
        else if (arg == "--picture" && hasValue)
            picture = argv[++i];
        else if (arg == "--param" && hasValue && std::strchr(argv[i + 1], '=')) {
            const std::string text = argv[++i];
            // The name is the text before the first '=' and the value is parsed with strtof:
            // "X=0.5" sets X to 0.5. Text that is not a number gives 0.
            settings.push_back({text.substr(0, text.find('=')), std::strtof(text.c_str() + text.find('=') + 1, nullptr)});
        } else if (arg == "--errors")
            errorMaps = true;
        else if (arg == "--clip" && hasValue)
            onlyClip = std::atoi(argv[++i]);
        else if (arg == "--perf-frames" && hasValue)
            perfFrames = std::max(0, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: %s [--size WxH] [--picture FILE.png] [--perf-frames N] [--param NAME=VALUE]... [--clip N] [--errors]\n",
                         argv[0]);
            return 2;
        }
    }

    // A GL context must be current before any module is loaded or any driver started.
    hostkit::HeadlessGL gl;
    std::string error;
    if (!gl.start(error)) {
        std::fprintf(stderr, "no GL context: %s\n", error.c_str());
        return 1;
    }
    hostkit::Module alpha, goo, pass;
    // All three modules are loaded even when the timing is skipped.
    if (!alpha.load(alphaPath, error) || !goo.load(gooPath, error) || !pass.load(passPath, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    // The 180-frame clip lasts 6 s and is scored from frame 45, 15 frames after the performer
    // appears; the green screen is scored 5 frames after.
    const ClipRecipe clips[] = {
        {"room, walking (noise, light drift, exposure step, shadow)", ClipKind::Room, 180, kEmptyFrames + 15},
        {"room, walks in and stands still for 5 s", ClipKind::RoomStill, 240, kEmptyFrames + 15},
        {"green screen, uneven light, spill", ClipKind::GreenScreen, 90, kEmptyFrames + 5},
    };
    const int pictureFrames[] = {130, 225, 70};
    const bool perf = perfFrames > 0;
    std::vector<ClipResult> results;
    for (size_t c = 0; c < std::size(clips); ++c) {
        // onlyClip 0 runs every clip. A number above 3 matches none, which leaves only the timing.
        if (onlyClip > 0 && static_cast<size_t>(onlyClip) != c + 1)
            continue;
        ClipResult r;
        if (!runClip(alpha, clips[c], w, h, pictureFrames[c], settings, r, error)) {
            std::fprintf(stderr, "%s: %s\n", clips[c].name, error.c_str());
            return 1;
        }
        results.push_back(std::move(r));
    }

    std::printf("Clips at %dx%d, %g fps; F-measure of matte > 0.5 and mean absolute alpha error over every pixel of\n"
                "the frames after the warm-up; ms per frame over the whole clip (ours: GPU finished each frame).\n\n",
                w, h, kFps);
    std::printf("| Clip | Keyer | F-measure | Precision | Recall | Mean alpha error | Spill left (in input) | ms/frame |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const ClipResult& r : results) {
        struct Row {
            const char* name;
            const Score* s;
        };
        // The spill column is filled only for ours, and only where spill pixels were counted,
        // which is the green-screen clip.
        for (const Row& row : {Row{"Vesk Alpha", &r.ours}, Row{"OpenCV MOG2", &r.mog2}, Row{"OpenCV KNN", &r.knn}}) {
            char spill[64] = "";
            if (row.s == &r.ours && r.ours.spillPixels > 0)
                std::snprintf(spill, sizeof spill, "%.4f (%.4f)", r.ours.spillLeft / r.ours.spillPixels,
                              r.ours.spillIn / r.ours.spillPixels);
            std::printf("| %s | %s | %.4f | %.4f | %.4f | %.4f | %s | %.2f |\n", r.recipe.name, row.name, row.s->fMeasure(),
                        row.s->precision(), row.s->recall(), row.s->meanAlphaError(), spill, row.s->msPerFrame());
        }
    }

    // Cost at 1920 x 1080: the keyer on a room frame, the slime on the
    // performer it would key, and the pass-through module.
    if (perf) {
        // A fresh maker's frame 90 shows the performer and lighting as at 3 s. Its noise is the
        // maker's first draws, not those of frame 90 in a run from frame 0.
        ClipMaker maker(clips[0], 1920, 1080);
        hostkit::RGBAImage frame(1920, 1080);
        frame.pixels = maker.make(90).input;
        hostkit::RGBAImage keyed(1920, 1080);
        // Goo is timed on the performer alone at 2 s, the picture it would get after keying.
        keyed.pixels = testinput::PerformerClip().frame(1920, 1080, 2.0);
        const std::vector<double> ms = timeModules({&alpha, &goo, &pass}, {&frame, &keyed, &frame}, perfFrames, error);
        if (ms.size() != 3) {
            std::fprintf(stderr, "timing at 1920x1080: %s\n", error.c_str());
            return 1;
        }
        const double alphaMs = ms[0], gooMs = ms[1], passMs = ms[2];
        std::printf("\nAt 1920x1080, median of %d frames after 5 untimed, the modules taking turns, GPU finished each "
                    "frame:\n\n",
                    perfFrames);
        std::printf("| Module | ms/frame |\n|---|---|\n");
        std::printf("| Vesk Alpha (difference key, defaults) | %.1f |\n", alphaMs);
        std::printf("| Vesk Goo (defaults, keyed performer) | %.1f |\n", gooMs);
        std::printf("| pass-through | %.1f |\n", passMs);
        // Guarded so that a zero Goo time prints 0 instead of dividing by zero.
        std::printf("\nVesk Alpha / Vesk Goo: %.3f\n", gooMs > 0 ? alphaMs / gooMs : 0.0);
    }

    if (!picture.empty()) {
        if (!writeSheet(picture, results, w, h, 2, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        std::printf("\nPicture: %s (rows: the clips; columns: input, truth, Vesk Alpha, MOG2)\n", picture.c_str());
        // Error maps need both --picture and --errors. The file suffix counts from 0 over the
        // clips that ran, and a failed write is passed over without a message.
        for (size_t c = 0; c < results.size() && errorMaps; ++c) {
            const std::string path = picture + ".errors" + std::to_string(c) + ".png";
            if (!results[c].errorTile.rgba.empty() &&
                testinput::writePng(path, w, h, results[c].errorTile.rgba.data(), error))
                std::printf("Errors of clip %zu: %s (missed performer red, background taken blue)\n", c + 1, path.c_str());
        }
    }
    // Modules are released before the GL context they drew with is shut down.
    alpha.unload();
    goo.unload();
    pass.unload();
    gl.shutdown();
    return 0;
}
