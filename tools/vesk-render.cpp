// vesk-render: renders the built-in performer clip through a plug-in module
// the way a host drives it, and writes PNG frames and a contact sheet; with
// --bench it times the module against the pass-through module instead.

#include "testinput/ContactSheet.h"
#include "testinput/ImageIO.h"
#include "testinput/TestInput.h"
#include "tools/hostkit/HeadlessGL.h"
#include "tools/hostkit/Host.h"
#include "tools/hostkit/InputTexture.h"
#include "tools/hostkit/Module.h"
#include "platform/Platform.h"

#include <CLI/CLI.hpp>
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// index is a position in the module's parameter list. For an option parameter, value is the
// element index stored as a float.
struct ParamSetting {
    ffgl::FFUInt32 index;
    float value;
};

bool parseSize(const std::string& text, int& width, int& height)
{
    // The text after the second number is ignored, so "1280x720px" is accepted. Each side must be
    // 16..8192, so "8x8" is rejected.
    if (std::sscanf(text.c_str(), "%dx%d", &width, &height) != 2)
        return false;
    return width >= 16 && height >= 16 && width <= 8192 && height <= 8192;
}

// Resolves NAME=VALUE against the module's parameter list: the value must lie
// in the range code 41 reports; an option parameter also takes its label.
bool resolveParam(const hostkit::Module& module, const std::string& setting, ParamSetting& out, std::string& error)
{
    // The split is at the first '=', so the value may itself contain '='. For example, "A=b=c"
    // gives the name A and the value "b=c".
    const auto eq = setting.find('=');
    if (eq == std::string::npos) {
        error = "expected NAME=VALUE, got \"" + setting + "\"";
        return false;
    }
    const std::string name = setting.substr(0, eq);
    const std::string valueText = setting.substr(eq + 1);
    const ffgl::FFUInt32 count = module.parameterCount().asUInt();
    // Names are compared exactly, and the first parameter with that name wins.
    for (ffgl::FFUInt32 i = 0; i < count; ++i) {
        const char* paramName = module.parameterName(i).asText();
        if (!paramName || name != paramName)
            continue;
        out.index = i;
        // Labels are tried before numbers, so a label that reads like a number picks its own
        // element. With three elements, "1" is accepted as index 1.0, while "1.5" fails the floor
        // test and "3" fails the bound.
        if (module.parameterType(i).asUInt() == ffgl::FF_TYPE_OPTION) {
            const ffgl::FFUInt32 elements = module.elementCount(i).asUInt();
            for (ffgl::FFUInt32 e = 0; e < elements; ++e) {
                const char* label = module.elementName(i, e).asText();
                if (label && valueText == label) {
                    out.value = static_cast<float>(e);
                    return true;
                }
            }
            char* end = nullptr;
            const double index = std::strtod(valueText.c_str(), &end);
            // end must reach the terminating '\0' so the whole text is a number. An empty text is
            // refused separately, because strtod parses nothing there and still leaves end on
            // '\0'.
            if (end && *end == '\0' && !valueText.empty() && index >= 0 && index < elements &&
                index == std::floor(index)) {
                out.value = static_cast<float>(index);
                return true;
            }
            // The error lists every element as its index and quoted label, so the user can pick
            // either form.
            error = "\"" + valueText + "\" is not an option of " + name + " (";
            for (ffgl::FFUInt32 e = 0; e < elements; ++e) {
                const char* label = module.elementName(i, e).asText();
                error += std::string(e ? ", " : "") + std::to_string(e) + " \"" + (label ? label : "") + "\"";
            }
            error += ")";
            return false;
        }
        char* end = nullptr;
        const double value = std::strtod(valueText.c_str(), &end);
        // The record is seeded with the index and 0..1, and those bounds apply if the query leaves
        // it unchanged.
        ffgl::RangeRecord range{i, 0.0f, 1.0f};
        module.range(i, range);
        // isfinite refuses the "inf" and "nan" that strtod accepts. Both bounds are inclusive.
        if (!end || *end != '\0' || valueText.empty() || !std::isfinite(value) || value < range.min ||
            value > range.max) {
            // snprintf cuts the message at 160 bytes if the value text is long.
            char buffer[160];
            std::snprintf(buffer, sizeof buffer, "value \"%s\" for %s is not a number in %g .. %g",
                          valueText.c_str(), name.c_str(), static_cast<double>(range.min),
                          static_cast<double>(range.max));
            error = buffer;
            return false;
        }
        out.value = static_cast<float>(value);
        return true;
    }
    error = "the module has no parameter named \"" + name + "\"";
    return false;
}

// The performer clip at a fixed size and rate. frame turns an index into seconds as index / fps,
// so frame 12 at 24 fps is at 0.5 s.
struct Clip {
    int width;
    int height;
    double fps;
    testinput::PerformerClip performer;

    hostkit::RGBAImage frame(int index) const
    {
        hostkit::RGBAImage image(width, height);
        image.pixels = performer.frame(width, height, index / fps);
        return image;
    }
};

// Starts one host at the clip size and applies the parameters once before the first frame. Then,
// for each frame, it uploads a new input, processes it with a time step of 1 / fps, reads the
// output and writes it as a PNG. It returns 1 if any frame, upload or write failed, otherwise 0.
int render(const hostkit::Module& module, const Clip& clip, int frames, const std::vector<ParamSetting>& params,
           const std::string& outDir, int columns)
{
    std::string error;
    hostkit::Host host(module);
    if (!host.start(clip.width, clip.height, error)) {
        std::fprintf(stderr, "vesk-render: %s\n", error.c_str());
        return 1;
    }
    for (const ParamSetting& p : params)
        host.setParameter(p.index, p.value);

    std::filesystem::create_directories(outDir);
    std::vector<std::vector<uint8_t>> sheetFrames;
    // With 48 frames and 4 columns, sheetEvery is 48 / 8 = 6, giving frames 0, 6, ... 42, which is
    // eight pictures or two rows. When frames < columns * 2, the max makes every frame a
    // candidate.
    const int sheetEvery = std::max(1, frames / (columns * 2));
    hostkit::InputTexture input;
    int failures = 0;
    for (int f = 0; f < frames; ++f) {
        // Releasing first means each frame's texture replaces the previous one instead of adding
        // to it.
        input.release();
        if (!input.upload(clip.frame(f), error)) {
            std::fprintf(stderr, "vesk-render: %s\n", error.c_str());
            failures = 1;
            break;
        }
        const hostkit::Reply reply = host.frame({input.descriptor()}, 1.0 / clip.fps);
        // A failed frame is reported and counted, but the loop goes on and still writes its
        // output. Upload and write failures stop the loop instead.
        if (reply.failed()) {
            std::fprintf(stderr, "vesk-render: frame %d failed\n", f);
            failures = 1;
        }
        // GL errors and host state changes are only printed; they do not affect the exit status.
        if (!host.lastGLErrors().empty() || !host.lastStateChanges().empty())
            std::fprintf(stderr, "vesk-render: frame %d: %s %s\n", f, host.lastGLErrors().c_str(),
                         host.lastStateChanges().c_str());
        const hostkit::RGBAImage out = host.output().read();
        char name[64];
        std::snprintf(name, sizeof name, "frame_%04d.png", f);
        if (!testinput::writePng(outDir + "/" + name, out.width, out.height, out.pixels.data(), error,
                                 testinput::PngAlpha::Unpremultiply)) {
            std::fprintf(stderr, "vesk-render: %s\n", error.c_str());
            failures = 1;
            break;
        }
        if (f % sheetEvery == 0 && static_cast<int>(sheetFrames.size()) < columns * 2)
            sheetFrames.push_back(out.pixels);
    }
    input.release();
    host.stop();
    if (!sheetFrames.empty()) {
        // Sheet thumbnails are at most 480 px wide. A 1280-wide clip gets a scale of 0.375, while
        // narrower clips stay at 1.0.
        const float scale = std::min(1.0f, 480.0f / static_cast<float>(clip.width));
        const testinput::RgbaImage sheet =
            testinput::makeContactSheet(sheetFrames, clip.width, clip.height, columns, scale);
        if (!testinput::writePng(outDir + "/contact_sheet.png", sheet, error)) {
            std::fprintf(stderr, "vesk-render: %s\n", error.c_str());
            failures = 1;
        }
    }
    std::printf("wrote %d frames and contact_sheet.png to %s\n", frames, outDir.c_str());
    return failures;
}

// Frame times in milliseconds: the median plus the 10th and 90th percentiles, and the time of each
// of two overlapping instantiate calls.
struct Timing {
    double median = 0;
    double low = 0;
    double high = 0;
    double firstInstantiateMs = 0;
    double secondInstantiateMs = 0;
};

// Milliseconds per frame with the GPU finished every frame: Mesa's software
// timer queries under-count, so the CPU's monotonic clock is the honest one.
bool timeModule(const hostkit::Module& module, const Clip& clip, int warmUp, int frames,
                const std::vector<ParamSetting>& params, Timing& timing, std::string& error)
{
    // The first instance compiles every program; a second one made while the
    // first lives finds them in the module's program cache. Timed around the
    // instantiate call alone, not the host's own output allocation.
    {
        const ffgl::ViewportRecord viewport{0, 0, static_cast<ffgl::FFUInt32>(clip.width),
                                            static_cast<ffgl::FFUInt32>(clip.height)};
        double start = platform::monotonicSeconds();
        const hostkit::Reply first = module.instantiate(viewport);
        // glFinish makes the GPU work started by instantiate part of the measured time.
        glFinish();
        timing.firstInstantiateMs = (platform::monotonicSeconds() - start) * 1000.0;
        start = platform::monotonicSeconds();
        const hostkit::Reply second = module.instantiate(viewport);
        glFinish();
        timing.secondInstantiateMs = (platform::monotonicSeconds() - start) * 1000.0;
        if (first.failed() || second.failed()) {
            error = "instantiate failed";
            return false;
        }
        // The second instance is released first, the reverse of creation order.
        module.deinstantiate(second.asPointer());
        module.deinstantiate(first.asPointer());
    }
    hostkit::Host host(module);
    if (!host.start(clip.width, clip.height, error))
        return false;
    for (const ParamSetting& p : params)
        host.setParameter(p.index, p.value);
    // Inputs are made before timing so only the module's work is measured.
    std::vector<hostkit::InputTexture> inputs(8);
    for (size_t i = 0; i < inputs.size(); ++i)
        if (!inputs[i].upload(clip.frame(static_cast<int>(i) * 3), error))
            return false;
    std::vector<double> ms;
    for (int f = 0; f < warmUp + frames; ++f) {
        const double start = platform::monotonicSeconds();
        host.frame({inputs[static_cast<size_t>(f) % inputs.size()].descriptor()}, 1.0 / clip.fps);
        glFinish();
        const double end = platform::monotonicSeconds();
        // Warm-up frames run exactly like timed ones but are not recorded.
        if (f >= warmUp)
            ms.push_back((end - start) * 1000.0);
    }
    for (auto& input : inputs)
        input.release();
    host.stop();
    // After sorting, 100 samples give the median at index 50, low at 10 and high at 89. A single
    // sample puts all three at index 0.
    std::sort(ms.begin(), ms.end());
    timing.median = ms[ms.size() / 2];
    timing.low = ms[ms.size() / 10];
    timing.high = ms[ms.size() - 1 - ms.size() / 10];
    return true;
}

// Loads the pass-through module and times both modules on the same clip; only the effect gets the
// parameters. It returns 1 if loading or either timing fails.
int bench(const hostkit::Module& module, const std::string& baselinePath, const Clip& clip, int warmUp, int frames,
          const std::vector<ParamSetting>& params)
{
    std::string error;
    hostkit::Module baseline;
    if (!baseline.load(baselinePath, error)) {
        std::fprintf(stderr, "vesk-render: %s\n", error.c_str());
        return 1;
    }
    Timing effect, reference;
    // Short-circuiting skips the baseline if the effect fails; error then holds the message of
    // whichever step failed.
    if (!timeModule(module, clip, warmUp, frames, params, effect, error) ||
        !timeModule(baseline, clip, warmUp, frames, {}, reference, error)) {
        std::fprintf(stderr, "vesk-render: %s\n", error.c_str());
        return 1;
    }
    std::printf("%dx%d, %d frames (median, 10%%..90%% spread)\n", clip.width, clip.height, frames);
    std::printf("  %-18s %8.2f ms/frame  (%.2f .. %.2f)\n", module.info()->PluginName, effect.median, effect.low,
                effect.high);
    std::printf("  %-18s %8.2f ms/frame  (%.2f .. %.2f)\n", "pass-through", reference.median, reference.low,
                reference.high);
    // The ratio is the effect's median over the baseline's, and 0 is printed when the baseline
    // median is 0.
    std::printf("  ratio %.1fx\n", reference.median > 0 ? effect.median / reference.median : 0.0);
    std::printf("  instantiate: first instance %.1f ms, second instance %.1f ms\n", effect.firstInstantiateMs,
                effect.secondInstantiateMs);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Renders the built-in performer clip through an FFGL plug-in module"};
    std::string modulePath = "build/effect/VeskGoo.so";
    std::string baselinePath = "build/tools/passthrough/VeskPassThrough.so";
    std::string outDir = "out";
    std::string sizeText = "1280x720";
    std::string motionName = "walk";
    int frames = 48;
    double fps = 24.0;
    int columns = 4;
    int benchFrames = 0;
    int warmUpFrames = 5;
    std::vector<std::string> paramTexts;
    app.add_option("--module", modulePath, "plug-in module to load")->capture_default_str();
    app.add_option("--out", outDir, "folder for the PNG frames and contact sheet")->capture_default_str();
    app.add_option("--size", sizeText, "output size WIDTHxHEIGHT")->capture_default_str();
    app.add_option("--frames", frames, "number of frames")->capture_default_str()->check(CLI::Range(1, 100000));
    app.add_option("--fps", fps, "frames per second of the clip")->capture_default_str()->check(CLI::Range(1.0, 1000.0));
    app.add_option("--motion", motionName, "performer motion: walk or stop")
        ->capture_default_str()
        ->check(CLI::IsMember({"walk", "stop"}));
    app.add_option("--columns", columns, "contact sheet columns")->capture_default_str()->check(CLI::Range(1, 16));
    app.add_option("--param", paramTexts, "NAME=VALUE, the value in the parameter's range (or an option label)");
    app.add_option("--bench", benchFrames, "time this many frames against the pass-through module instead")
        ->check(CLI::Range(1, 100000));
    app.add_option("--baseline", baselinePath, "pass-through module for --bench")->capture_default_str();
    app.add_option("--warmup", warmUpFrames, "untimed frames before the timed ones of --bench")
        ->capture_default_str()
        ->check(CLI::Range(0, 100000));
    // CLI11_PARSE returns from main on a parse error or a help request, before anything else is
    // set up.
    CLI11_PARSE(app, argc, argv);

    // The width and height start at 0 and are filled in by parseSize just below.
    Clip clip{0, 0, fps,
              testinput::PerformerClip(motionName == "stop" ? testinput::PerformerMotion::WalkThenStop
                                                            : testinput::PerformerMotion::Walk)};
    if (!parseSize(sizeText, clip.width, clip.height)) {
        std::fprintf(stderr, "vesk-render: --size must be WIDTHxHEIGHT between 16 and 8192, got \"%s\"\n",
                     sizeText.c_str());
        // Bad size or parameter text exits with 2, while GL, load and render failures exit with 1.
        return 2;
    }

    std::string error;
    // The GL context is started before the module is loaded and shut down after it is unloaded.
    hostkit::HeadlessGL gl;
    if (!gl.start(error)) {
        std::fprintf(stderr, "vesk-render: %s\n", error.c_str());
        return 1;
    }
    hostkit::Module module;
    if (!module.load(modulePath, error)) {
        std::fprintf(stderr, "vesk-render: %s\n", error.c_str());
        return 1;
    }
    std::vector<ParamSetting> params;
    // Settings are resolved and applied in command-line order, so a repeated name is set once for
    // each occurrence.
    for (const std::string& text : paramTexts) {
        ParamSetting setting{};
        if (!resolveParam(module, text, setting, error)) {
            std::fprintf(stderr, "vesk-render: %s\n", error.c_str());
            return 2;
        }
        params.push_back(setting);
    }
    // Any --bench count selects timing, and then --out, --frames and --columns go unused.
    const int result = benchFrames > 0 ? bench(module, baselinePath, clip, warmUpFrames, benchFrames, params)
                                       : render(module, clip, frames, params, outDir, columns);
    module.unload();
    gl.shutdown();
    return result;
}
