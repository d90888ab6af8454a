/*
 * Plays one fixed host session through a loaded module and returns the frames it drew, recording
 * every finding through wintest::check. The order is identity (codes 0 and 13), initialise,
 * parameters, then instantiate through a FrameDriver. Next come kFrames frames of a drawn walking
 * figure, with a palette and gloss change at kChangeFrame, and finally de-instantiate and
 * de-initialise. A GL state snapshot taken before each host-facing step must match afterwards,
 * with no GL error left. writeFrames and readFrames carry the frames between the two sides as a
 * text header followed by raw RGBA bytes.
 */
#include "tests/windows/HostRun.h"

#include "programs/kit/FrameDriver.h"
#include "programs/kit/GLStateSnapshot.h"
#include "programs/kit/InputTexture.h"
#include "tests/windows/Check.h"

#include "VeskVersion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace hostrun {

using namespace ffgl;
using wintest::check;

namespace {

struct Point {
    float x, y;
};

// A segment from a to b thickened by radius; colour is RGB in 0..1.
struct Capsule {
    Point a, b;
    float radius;
    float colour[3];
};

// Distance from p to the capsule's outline (negative inside).
float capsuleDistance(const Capsule& c, Point p)
{
    // Projects p onto the segment, clamping t to 0..1. For a=(0,0), b=(10,0), radius 2 and
    // p=(15,3): t=150/100 clamps to 1, giving sqrt(25+9)-2 ≈ 3.83. A zero-length capsule keeps t
    // at 0, so it is a circle around a.
    const float abx = c.b.x - c.a.x, aby = c.b.y - c.a.y;
    const float apx = p.x - c.a.x, apy = p.y - c.a.y;
    const float length2 = abx * abx + aby * aby;
    float t = length2 > 0.0f ? (apx * abx + apy * aby) / length2 : 0.0f;
    t = std::min(1.0f, std::max(0.0f, t));
    const float dx = apx - t * abx, dy = apy - t * aby;
    return std::sqrt(dx * dx + dy * dy) - c.radius;
}

// -1..1 and back over `period` frames, without trigonometry.
float triangleWave(float frames, float period)
{
    const float t = frames / period;
    // With period 8 this gives -1 at frame 0, 0 at frame 2 and 1 at frame 4 (t=0.5, floor(1)=1,
    // 4*0.5-1).
    return 4.0f * std::fabs(t - std::floor(t + 0.5f)) - 1.0f;
}

// The record's name fields are fixed-size and may lack a terminator, so strnlen stops at the field
// size.
std::string fixedText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

void checkState(const hostkit::GLStateSnapshot& before, const char* what)
{
    // Only meaningful when before was captured just ahead of the step being checked.
    const std::string changes = before.differencesNow();
    check(changes.empty(), std::string(what) + " leaves the host's GL state as it was: " + changes);
    const std::string errors = hostkit::takeGLErrors();
    check(errors.empty(), std::string(what) + " leaves no GL error: " + errors);
}

void checkIdentity(const hostkit::Module& module)
{
    const PluginInfoRecord* info = module.info();
    check(info != nullptr, "the plug-in information (code 0)");
    if (info) {
        check(fixedText(info->PluginUniqueID, 4) == "VKGO", "identifier VKGO");
        check(fixedText(info->PluginName, 16) == "Vesk Goo", "name Vesk Goo");
        check(info->APIMajorVersion == 2 && info->APIMinorVersion == 1, "FFGL API 2.1");
        check(info->PluginType == FF_EFFECT, "an effect");
    }
    const PluginExtendedInfoRecord* extended = module.extendedInfo();
    check(extended != nullptr, "the extended information (code 13)");
    if (extended) {
        check(extended->PluginMajorVersion == VESK_VERSION_MAJOR && extended->PluginMinorVersion == VESK_VERSION_MINOR,
              "plug-in version " + std::to_string(extended->PluginMajorVersion) + "." +
                  std::to_string(extended->PluginMinorVersion) + " is the build's " VESK_VERSION_TEXT);
        check(extended->About && std::strstr(extended->About, VESK_VERSION_TEXT), "the About text names the version");
    }
}

void checkParameters(const hostkit::Module& module)
{
    const FFUInt32 count = module.parameterCount().asUInt();
    // The loop is also capped at 100, so a wild count still stops after 100 queries.
    check(count >= 9 && count < 100, "parameter count " + std::to_string(count));
    for (FFUInt32 i = 0; i < count && i < 100; ++i) {
        const char* name = module.parameterName(i).asText();
        check(name && name[0] != '\0', "parameter " + std::to_string(i) + " has a name");
        const FFUInt32 type = module.parameterType(i).asUInt();
        // Only range parameters have a float default and range to compare; the record starts
        // zeroed in case the range call fails.
        if (type == FF_TYPE_STANDARD) {
            RangeRecord range{};
            const float value = module.parameterDefault(i).asFloat();
            check(module.range(i, range).succeeded() && std::isfinite(value) && value >= range.min &&
                      value <= range.max,
                  "parameter " + std::to_string(i) + " has its default inside its range");
        }
    }
    // These are the parameters the session sets later.
    for (const char* name : {"Palette", "Thickness", "Drips", "Flow", "Gloss"})
        check(hostkit::parameterIndex(module, name) >= 0, std::string("a parameter named ") + name);
}

hostkit::RGBAImage toBytes(const std::vector<float>& values, int width, int height)
{
    hostkit::RGBAImage image(width, height);
    for (size_t i = 0; i < image.pixels.size() && i < values.size(); ++i)
        image.pixels[i] = static_cast<std::uint8_t>(std::lround(std::min(1.0f, std::max(0.0f, values[i])) * 255.0f));
    return image;
}

// Pixels where the output differs from the input by more than a few levels:
// the module drew something of its own.
int changedPixels(const hostkit::RGBAImage& input, const hostkit::RGBAImage& output)
{
    int changed = 0;
    // Counts pixels, not channels: after the first channel more than 8 levels apart, the break
    // moves on to the next pixel.
    for (size_t i = 0; i + 3 < input.pixels.size() && i + 3 < output.pixels.size(); i += 4) {
        for (size_t c = 0; c < 4; ++c) {
            if (std::abs(int(input.pixels[i + c]) - int(output.pixels[i + c])) > 8) {
                ++changed;
                break;
            }
        }
    }
    return changed;
}

} // namespace

hostkit::RGBAImage testFigure(int frame)
{
    const float h = static_cast<float>(kHeight);
    // The figure starts at 30% of the width and walks 3 pixels right each frame. The arms run 2
    // frames, a quarter period, behind the legs.
    const float cx = 0.3f * static_cast<float>(kWidth) + 3.0f * static_cast<float>(frame);
    const float step = 0.12f * h * triangleWave(static_cast<float>(frame), 8.0f);
    const float swing = 0.10f * h * triangleWave(static_cast<float>(frame) + 2.0f, 8.0f);
    const Point hip{cx, 0.42f * h}, neck{cx, 0.68f * h};
    // y grows from the feet at 0.08h to the head at 0.80h; each limb joins the hip or neck to a
    // swinging end.
    const Capsule parts[] = {
        {{cx, 0.80f * h}, {cx, 0.80f * h}, 0.08f * h, {0.95f, 0.75f, 0.60f}},           // head
        {hip, neck, 0.07f * h, {0.20f, 0.45f, 0.90f}},                                 // body
        {hip, {cx + step, 0.08f * h}, 0.035f * h, {0.15f, 0.15f, 0.35f}},              // legs
        {hip, {cx - step, 0.08f * h}, 0.035f * h, {0.15f, 0.15f, 0.35f}},
        {neck, {cx + swing, 0.42f * h}, 0.03f * h, {0.95f, 0.75f, 0.60f}},             // arms
        {neck, {cx - swing, 0.42f * h}, 0.03f * h, {0.95f, 0.75f, 0.60f}},
    };
    hostkit::RGBAImage image(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Point p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
            float coverage = 0.0f;
            const float* colour = parts[0].colour;
            for (const Capsule& part : parts) {
                // 0.5 minus the distance gives a one-pixel soft edge: full coverage 0.5 px inside,
                // none 0.5 px outside. Each pixel takes the colour of its best-covering part
                // rather than a blend, premultiplied by coverage. Uncovered pixels stay
                // transparent black.
                const float c = std::min(1.0f, std::max(0.0f, 0.5f - capsuleDistance(part, p)));
                if (c > coverage) {
                    coverage = c;
                    colour = part.colour;
                }
            }
            std::uint8_t* pixel = image.at(x, y);
            for (int i = 0; i < 3; ++i)
                pixel[i] = static_cast<std::uint8_t>(colour[i] * coverage * 255.0f + 0.5f);
            pixel[3] = static_cast<std::uint8_t>(coverage * 255.0f + 0.5f);
        }
    }
    return image;
}

std::vector<hostkit::RGBAImage> play(const hostkit::Module& module)
{
    std::vector<hostkit::RGBAImage> frames;
    checkIdentity(module);
    check(module.initialise().succeeded(), "initialise (code 34)");
    checkParameters(module);

    // Hosts bind an RGBA8 output.
    auto driver = std::make_unique<hostkit::FrameDriver>(module, hostkit::FrameDriver::Format::RGBA8);
    std::string error;
    // Captured before start so that whatever instantiate does to the host's GL state shows up.
    hostkit::GLStateSnapshot before = hostkit::GLStateSnapshot::capture();
    const bool started = driver->start(kWidth, kHeight, error);
    check(started, "instantiate (code 18) " + error);
    if (!started)
        return frames;
    checkState(before, "instantiate");

    // The && chain skips the later sets once one fails, and the check reports them together.
    check(driver->set("Thickness", 0.8f) && driver->set("Drips", 0.9f) && driver->set("Flow", 1.5f),
          "the first parameter values are taken");

    hostkit::InputTexture input;
    int drawnFrames = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        const hostkit::RGBAImage figure = testFigure(frame);
        check(input.upload(figure, error), "input upload " + error);
        // The only mid-session change: palette "Blood" and full gloss from kChangeFrame on.
        if (frame == kChangeFrame)
            check(driver->setOption("Palette", "Blood") && driver->set("Gloss", 1.0f),
                  "the parameter change is taken");
        // Cleared to transparent black each frame so no earlier output shows through.
        driver->clear({0.0f, 0.0f, 0.0f, 0.0f});
        // The host time is frame * kFrameSeconds, so both sides see the same clock for the same
        // frame.
        const hostkit::Reply reply = driver->frame({input.descriptor()}, frame * kFrameSeconds);
        const std::string at = "frame " + std::to_string(frame) + ": ";
        check(reply.succeeded(), at + "process frame (code 17) succeeds");
        check(driver->stateChanges().empty(), at + "the host's GL state is as it was: " + driver->stateChanges());
        check(driver->glErrors().empty(), at + "no GL error: " + driver->glErrors());
        frames.push_back(toBytes(driver->readFloat(), kWidth, kHeight));
        // A frame counts as drawn when more than 2% of its pixels changed, e.g. over 200 of 10000.
        if (changedPixels(figure, frames.back()) > kWidth * kHeight / 50)
            ++drawnFrames;
    }
    check(drawnFrames == kFrames, "the slime shows on " + std::to_string(drawnFrames) + " of " +
                                      std::to_string(kFrames) + " frames");
    // Identical first and last frames would mean the animation did not advance.
    check(frames.front().pixels != frames.back().pixels, "the picture moves");
    input.release();

    // A fresh snapshot, since the frames legitimately moved on from the earlier one.
    before = hostkit::GLStateSnapshot::capture();
    driver->stop();
    checkState(before, "de-instantiate");
    check(module.deinitialise().succeeded(), "de-initialise (code 2)");
    return frames;
}

bool writeFrames(const std::string& path, const std::vector<hostkit::RGBAImage>& frames)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const int width = frames.empty() ? 0 : frames.front().width;
    const int height = frames.empty() ? 0 : frames.front().height;
    // The header is "VESKFRAMES width height count" and a newline, with the size taken from the
    // first frame; raw RGBA bytes follow frame after frame.
    bool ok = std::fprintf(file, "VESKFRAMES %d %d %d\n", width, height, static_cast<int>(frames.size())) > 0;
    for (const hostkit::RGBAImage& frame : frames)
        ok = ok && std::fwrite(frame.pixels.data(), 1, frame.pixels.size(), file) == frame.pixels.size();
    return std::fclose(file) == 0 && ok;
}

bool readFrames(const std::string& path, std::vector<hostkit::RGBAImage>& frames, std::string& error)
{
    // fclose runs on every return path, including the early error returns.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    int width = 0, height = 0, count = 0;
    // The fgetc requires exactly one newline before the binary data, so the pixel bytes start
    // where writeFrames put them. The size and count limits reject a damaged header before any
    // allocation.
    if (std::fscanf(file.get(), "VESKFRAMES %d %d %d", &width, &height, &count) != 3 || std::fgetc(file.get()) != '\n' ||
        width <= 0 || height <= 0 || width > 4096 || height > 4096 || count < 0 || count > 1000) {
        error = path + " is not a frames file";
        return false;
    }
    frames.clear();
    for (int i = 0; i < count; ++i) {
        hostkit::RGBAImage frame(width, height);
        // A short read stops with an error naming the frame; frames keeps the ones read so far.
        if (std::fread(frame.pixels.data(), 1, frame.pixels.size(), file.get()) != frame.pixels.size()) {
            error = path + " ends inside frame " + std::to_string(i);
            return false;
        }
        frames.push_back(std::move(frame));
    }
    return true;
}

} // namespace hostrun
