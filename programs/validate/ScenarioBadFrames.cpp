// bad-frames: frames a careless host sends. Null records, no inputs, null
// input pointers, texture name 0, deleted and non-texture names, zero sizes,
// sizes larger than the texture, textures of other targets than 2D (also with
// an error the host left queued, which must stay as it is), and float inputs
// holding NaN and infinite texels. Each must give the failure code or a sound frame, with no GL error
// and the host's state put back; good frames follow each bad one, and at the
// end the instance must draw what a fresh instance draws.

#include "programs/validate/Checks.h"

#include "testinput/TestInput.h"

#include "gltoolkit/GL.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace validate {

using namespace ffgl;

namespace {

// Builds float inputs laced with NaN and infinities, plus foreign GL objects (a 3D texture, a 2D
// array, a cube map and a buffer), then drives one instance through rounds of crafted frames. Good
// frames, checked for success and sound output, come before each bad case. Each bad case edits a
// local ProcessFrameRecord and its first descriptor, chosen by the case's name, so the names in
// `cases` and in the dispatch chain must match exactly. checkRecovery runs after the last round,
// or after every round from level 6, and the worst results across those runs become the figures.
constexpr const char* kName = "bad-frames";
// Good frames played before each bad case; with 24 cases in the first round and 4 float cases in
// each later one, the rounds hold 72, 12 and 12 frames before any recovery run.
constexpr int kGoodFramesBetween = 2;

// A float picture: the performer's shape in HDR-ish premultiplied values,
// with every `stride`-th texel replaced by a NaN, +inf or -inf.
std::vector<float> poisonedPicture(int width, int height, int stride)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> values(static_cast<size_t>(width) * height * 4, 0.0f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* v = &values[(static_cast<size_t>(y) * width + x) * 4];
            // An ellipse centred at (width/2, 0.45·height) with half-axes of 0.2·height across and
            // 0.35·height down; texels inside get alpha 1, the rest stay all zero.
            const float dx = (x - width * 0.5f) / (height * 0.2f), dy = (y - height * 0.45f) / (height * 0.35f);
            const float a = dx * dx + dy * dy < 1.0f ? 1.0f : 0.0f;
            v[0] = 0.8f * a;
            v[1] = 0.5f * a;
            v[2] = 0.3f * a;
            v[3] = a;
            const int i = y * width + x;
            // Stride 0 leaves the picture finite, as for the 4×4 texture that is later deleted;
            // stride 1 poisons one channel of every texel.
            if (stride > 0 && i % stride == 0) {
                // With k = i / stride, k % 3 picks the value and k % 4 the channel, so the pattern
                // repeats every 12 poisoned texels; with stride 7, texel 0 gets NaN in red, 7 gets
                // +inf in green, 14 gets -inf in blue and 21 gets NaN in alpha.
                const float bad = (i / stride) % 3 == 0 ? nan : ((i / stride) % 3 == 1 ? inf : -inf);
                v[static_cast<size_t>((i / stride) % 4)] = bad;
            }
        }
    return values;
}

// The performer at `seconds` as a float picture whose body texels are NaN
// and infinite in turn: a camera feed gone bad where it matters.
std::vector<float> poisonedPerformer(int width, int height, double seconds)
{
    // Static, so the clip is built once and shared by every call, including the re-upload of the
    // body case in each round.
    static const testinput::PerformerClip clip(testinput::PerformerMotion::Walk);
    const std::vector<uint8_t> bytes = clip.frame(width, height, seconds);
    std::vector<float> values(bytes.size());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < bytes.size(); i += 4) {
        // Texels with any coverage in the 8-bit frame become non-finite in all four channels, +inf
        // for even texel indices and NaN for odd ones; the other texels keep their 8-bit values
        // scaled to 0..1.
        const bool body = bytes[i + 3] > 0;
        for (size_t c = 0; c < 4; ++c)
            values[i + c] = body ? ((i / 4) % 2 ? nan : inf) : bytes[i + c] / 255.0f;
    }
    return values;
}

// One bad case: its name alone selects the edit made to the frame record, and mustFail turns the
// expected outcome from Expect::Either into Expect::Failure, which only the null record sets.
struct BadFrame {
    std::string name;
    bool mustFail = false; // the boundary documents the failure code
};

} // namespace

void runBadFrames(Session& s, ScenarioResult& r)
{
    const int width = s.options.width;
    const int height = s.options.height;
    std::string error;
    FrameDriver driver(s.module);
    InputClip clip;
    // Without a running instance there is nothing to feed, so the scenario ends with this one
    // failure.
    if (!r.check(driver.start(width, height, error), s.where(kName, 0) + ": " + error))
        return;

    // The host's own textures for the bad cases.
    hostkit::InputTexture half16, full32, allNaN, deletedTexture, body;
    // The && chain stops at the first failed upload, so `error` holds that upload's message.
    bool made = half16.uploadFloat(width, height, poisonedPicture(width, height, 7),
                                   hostkit::InputTexture::FloatFormat::RGBA16F, error) &&
                full32.uploadFloat(width, height, poisonedPicture(width, height, 5),
                                   hostkit::InputTexture::FloatFormat::RGBA32F, error) &&
                allNaN.uploadFloat(width, height, poisonedPicture(width, height, 1),
                                   hostkit::InputTexture::FloatFormat::RGBA32F, error) &&
                deletedTexture.uploadFloat(4, 4, poisonedPicture(4, 4, 0),
                                           hostkit::InputTexture::FloatFormat::RGBA32F, error);
    if (!r.check(made, s.where(kName, 0) + ": float inputs: " + error))
        return;
    // The descriptor is copied before the release, so the deleted-name case sends a handle whose
    // texture no longer exists.
    const TextureDescriptor deletedDescriptor = deletedTexture.descriptor();
    deletedTexture.release();
    // Textures of other targets: a 3D texture, a 2D array and a cube map.
    GLuint others[3] = {};
    glGenTextures(3, others);
    {
        // The three bindings are read before and restored after, so making these textures leaves
        // the host's texture bindings as they were.
        GLint previous[3] = {};
        const GLenum bindings[3] = {GL_TEXTURE_BINDING_3D, GL_TEXTURE_BINDING_2D_ARRAY, GL_TEXTURE_BINDING_CUBE_MAP};
        for (int k = 0; k < 3; ++k)
            glGetIntegerv(bindings[k], &previous[k]);
        glBindTexture(GL_TEXTURE_3D, others[0]);
        glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, width, height, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D_ARRAY, others[1]);
        glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, width, height, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_CUBE_MAP, others[2]);
        // Relies on the six cube face enums being consecutive, from POSITIVE_X through NEGATIVE_Z.
        for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face)
            glTexImage2D(face, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_3D, static_cast<GLuint>(previous[0]));
        glBindTexture(GL_TEXTURE_2D_ARRAY, static_cast<GLuint>(previous[1]));
        glBindTexture(GL_TEXTURE_CUBE_MAP, static_cast<GLuint>(previous[2]));
    }
    // A buffer's name, which is no texture.
    GLuint buffer = 0;
    // Binding the generated name and giving it storage makes it an existing buffer object, so the
    // case sends a live name of the wrong kind rather than an unused one.
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, 16, nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    const std::vector<BadFrame> cases = {
        {"null record", true},
        {"no inputs, null list", false},
        {"one input, null list", false},
        {"one input, null descriptor", false},
        {"texture name 0", false},
        {"deleted texture name", false},
        {"never-made texture name", false},
        {"a buffer's name as the texture", false},
        {"a 3D texture", false},
        {"a 2D array texture", false},
        {"a cube map texture", false},
        {"a 3D texture, GL_INVALID_ENUM queued by the host", false},
        {"the performer, GL_INVALID_ENUM queued by the host", false},
        {"width 0", false},
        {"height 0", false},
        {"hardware size 0", false},
        {"size larger than the texture", false},
        {"width above hardware width", false},
        {"huge sizes", false},
        {"RGBA16F input with NaN and inf texels", false},
        {"RGBA32F input with NaN and inf texels", false},
        {"RGBA32F input all NaN and inf", false},
        {"RGBA32F performer with NaN and inf over the body", false},
        {"four inputs, three null", false},
    };

    // Round 1 with the defaults and every case; rounds 2 and 3 with the
    // parameters at either corner and the non-finite inputs only, since
    // which passes see the raw input depends on the parameters.
    struct Round {
        const char* name;
        std::vector<ParamValue> parameters;
        bool floatCasesOnly;
    };
    // Only the first round plays every case; the later rounds keep just the four whose names
    // contain "NaN", filtered in the loop below.
    const std::vector<Round> rounds = {{"defaults", s.params.defaults(), false},
                                       {"parameters at their minimum corner", s.params.corner(false), true},
                                       {"parameters at their maximum corner", s.params.corner(true), true}};
    long frame = 0;
    double worstRecovery = 0.0;
    int slowestRecovery = 0;
    int ageDependent = 0;
    for (const Round& round : rounds) {
        // Parameters go out only with the first good frame of a round; later frames send no
        // changes and rely on the instance keeping them.
        bool parametersSent = false;
        for (const BadFrame& bad : cases) {
            if (round.floatCasesOnly && bad.name.find("NaN") == std::string::npos)
                continue;
            for (int good = 0; good < kGoodFramesBetween; ++good, ++frame) {
                const HostClock clock = HostClock::steady(frame);
                // If the input update fails, the remaining good frames of this case are skipped
                // and the bad frame still plays.
                if (!clip.update(width, height, clock.seconds, error))
                    break;
                const std::vector<ParamValue> changes = parametersSent ? std::vector<ParamValue>{} : round.parameters;
                const FrameReport outcome = playFrame(driver, changes, clock, clip.descriptor());
                parametersSent = true;
                const std::string context = std::string("good frame after the previous case; ") + round.name;
                checkOutcome(r, s.where(kName, frame), outcome, Expect::Success, context);
                checkOutput(s, r, s.where(kName, frame), driver, context);
                ++r.frames;
            }
            const HostClock clock = HostClock::steady(frame);
            clip.update(width, height, clock.seconds, error);
            TextureDescriptor input = clip.descriptor();
            TextureDescriptor* inputs[4] = {&input, nullptr, nullptr, nullptr};
            // Starts as the same single valid input a good frame sends; each branch below changes
            // one part of it.
            ProcessFrameRecord record{1, inputs, 0};
            const ProcessFrameRecord* recordPointer = &record;
            // The prefix match on "a 3D texture" also catches the case with the queued error, so
            // both send others[0]; the performer case with a queued error edits nothing here and
            // differs only by conduct.queueError. For "four inputs, three null" the count rises to
            // 4 over inputs[1..3], which stay nullptr.
            if (bad.name == "null record")
                recordPointer = nullptr;
            else if (bad.name == "no inputs, null list")
                record = {0, nullptr, 0};
            else if (bad.name == "one input, null list")
                record.inputTextures = nullptr;
            else if (bad.name == "one input, null descriptor")
                inputs[0] = nullptr;
            else if (bad.name == "texture name 0")
                input.Handle = 0;
            else if (bad.name == "deleted texture name")
                input = deletedDescriptor;
            else if (bad.name == "never-made texture name")
                input.Handle = 987654;
            else if (bad.name == "a buffer's name as the texture")
                input.Handle = buffer;
            else if (bad.name.rfind("a 3D texture", 0) == 0)
                input.Handle = others[0];
            else if (bad.name == "a 2D array texture")
                input.Handle = others[1];
            else if (bad.name == "a cube map texture")
                input.Handle = others[2];
            else if (bad.name == "width 0")
                input.Width = 0;
            else if (bad.name == "height 0")
                input.Height = 0;
            else if (bad.name == "hardware size 0")
                input.HardwareWidth = input.HardwareHeight = 0;
            else if (bad.name == "size larger than the texture")
                input.Width = input.HardwareWidth = 8192, input.Height = input.HardwareHeight = 8192;
            else if (bad.name == "width above hardware width")
                input.Width = input.HardwareWidth * 3;
            else if (bad.name == "huge sizes")
                input.Width = input.HardwareWidth = input.Height = input.HardwareHeight = 0xFFFFFFF0u;
            else if (bad.name == "RGBA16F input with NaN and inf texels")
                input = half16.descriptor();
            else if (bad.name == "RGBA32F input with NaN and inf texels")
                input = full32.descriptor();
            else if (bad.name == "RGBA32F input all NaN and inf")
                input = allNaN.descriptor();
            else if (bad.name == "RGBA32F performer with NaN and inf over the body") {
                // Uploaded anew at this frame's time in each round that reaches the case, so the
                // body follows the clip's motion at `clock.seconds`.
                made = body.uploadFloat(width, height, poisonedPerformer(width, height, clock.seconds),
                                        hostkit::InputTexture::FloatFormat::RGBA32F, error);
                // A failed upload is recorded, but the frame still plays with whatever descriptor
                // body then holds.
                r.check(made, s.where(kName, frame) + ": " + error);
                input = body.descriptor();
            } else if (bad.name == "four inputs, three null")
                record.numInputTextures = 4;
            hostkit::HostConduct conduct;
            // True for exactly the two case names that contain "queued by the host".
            conduct.queueError = bad.name.find("queued by the host") != std::string::npos;
            const FrameReport outcome = playFrame(driver, {}, clock, recordPointer, conduct);
            const std::string context = "bad frame: " + bad.name + "; " + round.name;
            // Apart from the null record, a bad frame may succeed or fail; only a reported success
            // obliges the picture to pass checkOutput.
            checkOutcome(r, s.where(kName, frame), outcome, bad.mustFail ? Expect::Failure : Expect::Either, context);
            if (outcome.reply.succeeded())
                checkOutput(s, r, s.where(kName, frame), driver, context + " (reported success)");
            ++r.frames;
            ++frame;
        }
        // Recovery under the defaults: a corner may legitimately keep a long
        // memory (a decay near 1), poisoned history stays whatever is set.
        // Up to level 5 once after the last round, from level 6 after each.
        const bool lastRound = &round == &rounds.back();
        // Below level 6 recovery runs once, after the last round; from level 6 it runs after each
        // round, under that round's parameters.
        if (!lastRound && s.options.level < 6)
            continue;
        // Counting failures beforehand lets the tag below go only onto a failure that
        // checkRecovery itself added.
        const size_t failuresBefore = r.failures.size();
        const Recovery recovery = checkRecovery(s, r, kName, driver, clip, frame);
        if (r.failures.size() > failuresBefore)
            r.failures.back() += std::string(" [after the bad frames ") +
                                 (s.options.level < 6 ? "of every round" : std::string("with ") + round.name) + "]";
        // Moves the frame counter past the span of recoveryFrames × kRecoveryFrameSpan, so the
        // next round's clocks start beyond it.
        frame += static_cast<long>(s.options.recoveryFrames) * kRecoveryFrameSpan;
        worstRecovery = std::max(worstRecovery, recovery.last.maxAbs);
        // Once any recovery run fails the figure stays at -1: recovering in 3 frames, then
        // failing, then recovering in 2 still reports -1.
        slowestRecovery = recovery.recovered && slowestRecovery >= 0
                              ? std::max(slowestRecovery, recovery.framesToMatch)
                              : -1;
        ageDependent += recovery.framesAgeDependent;
    }
    r.figure("cases", static_cast<double>(cases.size()));
    r.figure("frames to recover", slowestRecovery);
    r.figure("difference after recovery", worstRecovery);
    r.figure("recovery frames excused by age", ageDependent);

    // Stops the instance first, then deletes the buffer and the three foreign textures and
    // releases the float inputs and the clip; body is released even when its case never ran.
    driver.stop();
    GLuint name = buffer;
    glDeleteBuffers(1, &name);
    glDeleteTextures(3, others);
    half16.release();
    full32.release();
    allNaN.release();
    body.release();
    clip.release();
}

} // namespace validate
