// draws: a frame that answers success must have drawn. A module that returns
// success without drawing leaves the host's layer stale or empty and tells
// nobody, the worst way a frame can fail.
//
// Before each frame the output is filled with a sentinel colour no effect
// draws by chance; pixels still holding it afterwards were not drawn. Two
// instances run in lock step, each over a sentinel of its own, and a pixel
// counts as undrawn only when both outputs still hold their own sentinel, so
// an effect that happens to draw exactly one of the two colours is not
// blamed. The input always shows something: the keyed performer as hosts
// send it, and the performer over an opaque backdrop. A successful frame
// fails the check when it left the whole viewport undrawn, or a quarter or
// more of the pixels where its input is visible.

#include "programs/validate/Checks.h"

#include <array>
#include <cstdio>

namespace validate {

namespace {

constexpr const char* kName = "draws";
// Odd, premultiplied, near-opaque colours, exact in 8 bits: a magenta and a green.
constexpr std::array<float, 4> kSentinelA = {200.0f / 255.0f, 30.0f / 255.0f, 150.0f / 255.0f, 230.0f / 255.0f};
constexpr std::array<float, 4> kSentinelB = {20.0f / 255.0f, 180.0f / 255.0f, 80.0f / 255.0f, 210.0f / 255.0f};
// The share of the input's visible pixels a frame may leave undrawn.
constexpr double kUndrawnLimit = 0.25;

struct Pair {
    FrameDriver a, b;
    std::array<float, 4> storedA{}, storedB{}; // the sentinels as the output format keeps them
    const char* format;

    Pair(const hostkit::Module& module, hostkit::OutputFramebuffer::Format f, const char* formatName)
        : a(module, f), b(module, f), format(formatName)
    {
    }

    bool start(int width, int height, std::string& error)
    {
        return a.start(width, height, error) && b.start(width, height, error) && readSentinels();
    }
    bool resize(int width, int height, std::string& error)
    {
        return !a.resize(width, height, error).failed() && !b.resize(width, height, error).failed() &&
               readSentinels();
    }
    bool readSentinels()
    {
        a.clear(kSentinelA);
        b.clear(kSentinelB);
        storedA = a.readPixel(0, 0);
        storedB = b.readPixel(0, 0);
        return true;
    }
    // A frame of either instance, over its own sentinel.
    FrameReport play(FrameDriver& driver, const std::vector<ParamValue>& changes, const HostClock& clock,
                     const ffgl::TextureDescriptor& input)
    {
        hostkit::HostConduct conduct;
        conduct.fill = &driver == &a ? kSentinelA : kSentinelB;
        return playFrame(driver, changes, clock, input, conduct);
    }
    void stop()
    {
        a.stop();
        b.stop();
    }
};

bool holds(const std::vector<float>& values, size_t pixel, const std::array<float, 4>& colour)
{
    const float* v = &values[pixel * 4];
    return v[0] == colour[0] && v[1] == colour[1] && v[2] == colour[2] && v[3] == colour[3];
}

std::string percent(double share)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f%%", share * 100.0);
    return text;
}

} // namespace

void runDraws(Session& s, ScenarioResult& r)
{
    std::mt19937_64 rng = s.rng(kName);
    std::string error;

    const std::vector<ParamSet> sets = s.params.sets(s.options.level, rng);

    // Hosts bind 8-bit layers; the float output shows values an 8-bit one rounds.
    Pair pairs[2] = {Pair(s.module, hostkit::OutputFramebuffer::Format::RGBA8, "RGBA8"),
                     Pair(s.module, hostkit::OutputFramebuffer::Format::RGBA32F, "RGBA32F")};
    for (Pair& pair : pairs)
        if (!r.check(pair.start(s.options.width, s.options.height, error), kName + std::string(": ") + error))
            return;

    InputClip clip;
    long frame = 0;
    long undrawnFrames = 0;
    double worstShare = 0.0;
    // The last set runs again at an odd size after a resize (code 23).
    const int oddWidth = s.options.width * 3 / 4 + 1;
    const int oddHeight = s.options.height / 2 + 1;
    for (size_t setIndex = 0; setIndex <= sets.size() && !r.tooManyFailures(); ++setIndex) {
        const bool resized = setIndex == sets.size();
        const ParamSet& set = sets[resized ? 0 : setIndex];
        if (resized)
            for (Pair& pair : pairs)
                if (!r.check(pair.resize(oddWidth, oddHeight, error), s.where(kName, frame) + ": " + error))
                    return;
        const int width = resized ? oddWidth : s.options.width;
        const int height = resized ? oddHeight : s.options.height;
        // Frame 0 the keyed performer, frame 1 the performer over a backdrop.
        for (int k = 0; k < 2; ++k, ++frame) {
            const HostClock clock = HostClock::steady(frame);
            const bool opaque = k == 1;
            if (!clip.update(width, height, clock.seconds, error, opaque)) {
                r.fail(s.where(kName, frame) + ": input: " + error);
                break;
            }
            const hostkit::RGBAImage& input = clip.picture();
            for (Pair& pair : pairs) {
                const std::vector<ParamValue> changes = k == 0 ? set.values : std::vector<ParamValue>{};
                const std::string context = std::string("output ") + pair.format + ", " + std::to_string(width) +
                                            "x" + std::to_string(height) + ", input " +
                                            (opaque ? "the performer over a backdrop" : "the keyed performer") +
                                            "; parameters: " + set.label;
                const FrameReport a = pair.play(pair.a, changes, clock, clip.descriptor());
                const FrameReport b = pair.play(pair.b, changes, clock, clip.descriptor());
                checkOutcome(r, s.where(kName, frame), a, Expect::Success, context);
                checkOutcome(r, s.where(kName, frame) + " (second instance)", b, Expect::Success, context);
                r.frames += 2;
                if (!a.reply.succeeded() || !b.reply.succeeded())
                    continue; // a failure said so; only success must draw
                const std::vector<float> outA = pair.a.readFloat();
                const std::vector<float> outB = pair.b.readFloat();
                const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
                size_t undrawn = 0, visible = 0, undrawnVisible = 0;
                for (size_t p = 0; p < pixels && p * 4 + 3 < outA.size() && p * 4 + 3 < outB.size(); ++p) {
                    const bool isVisible = input.pixels[p * 4 + 3] >= 128;
                    const bool isUndrawn = holds(outA, p, pair.storedA) && holds(outB, p, pair.storedB);
                    visible += isVisible ? 1 : 0;
                    undrawn += isUndrawn ? 1 : 0;
                    undrawnVisible += isVisible && isUndrawn ? 1 : 0;
                }
                const double share =
                    visible ? static_cast<double>(undrawnVisible) / static_cast<double>(visible) : 0.0;
                worstShare = std::max(worstShare, undrawn == pixels ? 1.0 : share);
                ++r.checks;
                if (undrawn == pixels) {
                    r.fail(s.where(kName, frame) +
                           ": process frame (code 17) answered success but drew nothing: the whole viewport "
                           "still holds the colour the host filled it with [" + context + "]");
                    ++undrawnFrames;
                } else if (share >= kUndrawnLimit) {
                    r.fail(s.where(kName, frame) + ": process frame (code 17) answered success but left " +
                           percent(share) + " of the pixels where the input is visible undrawn (" +
                           std::to_string(undrawnVisible) + " of " + std::to_string(visible) +
                           ", still the colour the host filled the output with) [" + context + "]");
                    ++undrawnFrames;
                }
            }
        }
    }
    r.figure("parameter sets", static_cast<double>(sets.size()));
    r.figure("frames undrawn", static_cast<double>(undrawnFrames));
    r.figure("worst undrawn share", worstShare);
    clip.release();
    for (Pair& pair : pairs)
        pair.stop();
}

} // namespace validate
