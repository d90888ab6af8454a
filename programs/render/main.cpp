// vesk-render: renders a clip through an FFGL plug-in module the way a host
// drives it (through plugMain, in a headless OpenGL context) and writes PNG
// frames with a contact sheet, or video files, while it renders. With
// --bench it times the module against the pass-through module instead.

#include "platform/Platform.h"
#include "programs/kit/HeadlessGL.h"
#include "programs/kit/Module.h"
#include "programs/render/Bench.h"
#include "programs/render/FFmpeg.h"
#include "programs/render/FrameSink.h"
#include "programs/render/FrameSource.h"
#include "programs/render/Keyframes.h"
#include "programs/render/ModuleParams.h"
#include "programs/render/OutputTarget.h"
#include "programs/render/PixelOps.h"
#include "programs/render/RenderLoop.h"
#include "programs/render/Settings.h"

#include <CLI/CLI.hpp>
#include "VeskVersion.h"

#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace render;

constexpr int kUsageError = 2;

const char* kInputHelp = R"(
Inputs (--input):
  performer (default)   the built-in walking figure, drawn premultiplied
  still.png             one PNG held for the whole clip (straight alpha)
  shots/frame_%04d.png  a numbered PNG sequence (straight alpha), --fps frames a second
  shots/                every PNG in a folder, in number order (straight alpha)
  clip.mov / .webm ...  any video FFmpeg reads; alpha from ProRes 4444, VP9 in WebM,
                        PNG or QuickTime Animation in MOV (straight alpha); frame rate
                        and length from the file unless --fps / --frames are given
  Straight colour is premultiplied before it reaches the module, as hosts hand it
  over; --input-alpha premultiplied takes a source's colour as premultiplied already.
  An input without alpha is opaque: use --param Mask_Source="Luma Key" (performer
  over black) or --param Scope="Full Frame".

Outputs (--out, repeatable, all written in one render):
  DIR                   PNG frames (straight alpha) and contact_sheet.png
  NAME.mp4              H.264 over --background (MP4 has no alpha)
  NAME.webm             VP9 with alpha
  NAME.mov              ProRes 4444 with alpha (--codec png or qtrle: lossless)
  NAME.gif              GIF over --background with a palette made for the clip
  Files are written as NAME.partial and renamed when complete.

Parameters: --param NAME=VALUE, the value in the parameter's range or an option
label (--list-params shows them). Keys over time: --param Thickness=0s:0.2,4s:0.9
moves linearly between keys; options switch at each key. --settings FILE reads a
JSON object of the same NAME: VALUE pairs; --param given as well wins.

Exit codes: 0 done, 1 failure, 2 bad input or arguments, 130 interrupted.
)";

void onSignal(int) { stopRequested = true; }

// Beside the program first (build/bin/vesk-render finds build/effect/...),
// then as given, relative to the working folder.
std::string besideProgram(const std::string& relative, const std::string& fallback)
{
    std::error_code code;
    const fs::path self = fs::read_symlink("/proc/self/exe", code);
    if (!code) {
        const fs::path candidate = self.parent_path() / relative;
        if (fs::exists(candidate, code))
            return candidate.lexically_normal().string();
    }
    return fallback;
}

int usage(const std::string& message)
{
    std::fprintf(stderr, "vesk-render: %s\n", message.c_str());
    return kUsageError;
}

bool writeTextFile(const std::string& path, const std::string& text, std::string& error)
{
    const fs::path parent = fs::path(path).parent_path();
    std::error_code code;
    if (!parent.empty())
        fs::create_directories(parent, code);
    {
        std::ofstream file(partialName(path));
        if (!(file << text)) {
            error = "cannot write " + path;
            discardPartial(path);
            return false;
        }
    }
    return completeFile(path, error);
}

// Whether the settings ever ask for the person's alpha matte: "Scope"
// "Person" with "Mask_Source" "Alpha (VeskAlpha)".
bool alphaMatteInUse(const ParamTable& table, const std::vector<Track>& tracks)
{
    const ParamInfo* scope = table.find("Scope");
    const ParamInfo* source = table.find("Mask_Source");
    if (!scope || !source)
        return false;
    const int person = ParamTable::labelIndex(*scope, "Person");
    const int alpha = ParamTable::labelIndex(*source, "Alpha (VeskAlpha)");
    Track scopeTrack{scope, {{0.0, scope->defaultValue}}};
    Track sourceTrack{source, {{0.0, source->defaultValue}}};
    for (const Track& t : tracks) {
        if (t.param == scope)
            scopeTrack = t;
        if (t.param == source)
            sourceTrack = t;
    }
    std::vector<double> times{0.0};
    for (const Track* t : {&scopeTrack, &sourceTrack})
        for (const Key& key : t->keys)
            times.push_back(key.seconds);
    for (double seconds : times)
        if (static_cast<int>(scopeTrack.valueAt(seconds)) == person &&
            static_cast<int>(sourceTrack.valueAt(seconds)) == alpha)
            return true;
    return false;
}

void noteOpaqueInput()
{
    std::fprintf(stderr,
                 "vesk-render: note: the input has no alpha (its first frame is opaque all over), so with \"Scope\" "
                 "\"Person\" and \"Mask_Source\" \"Alpha (VeskAlpha)\" the whole frame counts as the person.\n"
                 "  For a performer over black try --param Mask_Source=\"Luma Key\"; to cover the whole picture try "
                 "--param Scope=\"Full Frame\".\n");
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Renders a clip through an FFGL plug-in module the way a host does, and writes PNG frames or "
                 "video files."};
    app.set_version_flag("--version", "vesk-render " VESK_VERSION_TEXT);
    app.footer(kInputHelp);
    // In a build, then in an installed tree (the plug-in folder beside bin).
    std::string modulePath = besideProgram(
        "../effect/VeskGoo.so", besideProgram("../" VESK_INSTALL_PLUGIN_DIR "/VeskGoo.so", "build/effect/VeskGoo.so"));
    std::string baselinePath =
        besideProgram("../passthrough/VeskPassThrough.so",
                      besideProgram("../" VESK_INSTALL_PLUGIN_DIR "/../VeskPassThrough.so",
                                    "build/passthrough/VeskPassThrough.so"));
    std::string inputPath = "performer";
    std::vector<std::string> outputs;
    std::string sizeText;
    std::string motionName = "walk";
    std::string backgroundText = "checker";
    std::string codecName;
    std::string inputAlpha = "auto";
    std::string settingsPath;
    std::string saveSettingsPath;
    int frames = 0;
    double fps = 0.0;
    double bpm = 120.0;
    int columns = 4;
    int gifWidth = 480;
    int benchFrames = 0;
    int warmUpFrames = 5;
    bool preview = false;
    bool quiet = false;
    bool listParams = false;
    bool noOutput = false;
    std::vector<std::string> paramTexts;
    app.add_option("-i,--input", inputPath, "performer, a PNG, a PNG pattern or folder, or a video file")
        ->capture_default_str();
    app.add_option("-o,--out", outputs, "a folder for PNG frames, or a .mp4, .webm, .mov or .gif file (repeatable; "
                                        "default: the folder out)");
    app.add_option("--module", modulePath, "plug-in module to load")->capture_default_str();
    app.add_option("--size", sizeText, "output size WIDTHxHEIGHT (default: the input's size; 1280x720 for the "
                                       "performer)");
    app.add_option("--fps", fps, "frames per second (default: the input's; 24 for stills and sequences)")
        ->check(CLI::Range(0.1, 1000.0));
    app.add_option("--frames", frames, "number of frames (default: the input's length; 48 for the performer and "
                                       "stills)")
        ->check(CLI::Range(1, 10000000));
    app.add_option("--bpm", bpm, "tempo the host sends; the beat follows the clip's time")
        ->capture_default_str()
        ->check(CLI::Range(1.0, 1000.0));
    app.add_option("--param", paramTexts, "NAME=VALUE or NAME=TIME:VALUE,TIME:VALUE... (repeatable)");
    app.add_option("--settings", settingsPath, "JSON file of parameter values");
    app.add_option("--save-settings", saveSettingsPath, "write every parameter's value to this JSON file, then render");
    app.add_flag("--list-params", listParams, "print the module's parameters and exit");
    app.add_option("--background", backgroundText, "behind outputs without alpha: checker, black, white, grey or "
                                                   "#RRGGBB")
        ->capture_default_str();
    app.add_option("--codec", codecName, "codec of the video outputs: h264 (.mp4, .mov), vp9 (.webm), prores, png, "
                                         "qtrle (.mov)");
    app.add_option("--gif-width", gifWidth, "GIFs wider than this are scaled down (0: never)")
        ->capture_default_str()
        ->check(CLI::Range(0, 16384));
    app.add_flag("--preview", preview, "write input | output side by side");
    app.add_flag("-q,--quiet", quiet, "no progress bar and no summary");
    app.add_flag("--no-output", noOutput, "render and read back every frame but write nothing (for timing)");
    app.add_option("--input-alpha", inputAlpha, "how the input's colour is taken: auto, straight, premultiplied")
        ->capture_default_str()
        ->check(CLI::IsMember({"auto", "straight", "premultiplied"}));
    app.add_option("--motion", motionName, "performer motion: walk or stop")
        ->capture_default_str()
        ->check(CLI::IsMember({"walk", "stop"}));
    app.add_option("--columns", columns, "contact sheet columns")->capture_default_str()->check(CLI::Range(1, 16));
    app.add_option("--bench", benchFrames, "time this many frames against the pass-through module instead")
        ->check(CLI::Range(1, 100000));
    app.add_option("--baseline", baselinePath, "pass-through module for --bench")->capture_default_str();
    app.add_option("--warmup", warmUpFrames, "untimed frames before the timed ones of --bench")
        ->capture_default_str()
        ->check(CLI::Range(0, 100000));
    bool baselineTakesParams = false;
    app.add_flag("--baseline-params", baselineTakesParams,
                 "the baseline gets the same --param values (another build of the same module)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) { // --help, --version
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kUsageError;
    }

    std::string error;
    // Everything that can be checked without the module or GL comes first.
    int width = 0, height = 0;
    if (!sizeText.empty() && !parseSize(sizeText, width, height, error))
        return usage(error);
    Background background;
    if (!parseBackground(backgroundText, background, error))
        return usage(error);
    if (noOutput && !outputs.empty())
        return usage("--no-output and --out exclude each other");
    if (outputs.empty() && !noOutput)
        outputs.push_back("out");
    std::vector<OutputTarget> targets;
    for (const std::string& path : outputs) {
        OutputTarget target;
        if (!classifyOutput(path, std::string(), target, error))
            return usage(error);
        if (!codecName.empty() && target.kind == OutputKind::Video &&
            !classifyOutput(path, codecName, target, error))
            return usage(error);
        targets.push_back(target);
    }
    if (!codecName.empty()) {
        bool anyVideo = false;
        for (const OutputTarget& t : targets)
            anyVideo = anyVideo || t.kind == OutputKind::Video;
        if (!anyVideo)
            return usage("--codec " + codecName + " needs a video output (.mp4, .webm, .mov or .gif)");
    }

    hostkit::Module module;
    if (!module.load(modulePath, error)) {
        std::fprintf(stderr, "vesk-render: %s\n", error.c_str());
        return 1;
    }
    const ParamTable table = readParamTable(module);
    if (listParams) {
        std::printf("%s", formatParamTable(table).c_str());
        return 0;
    }

    // Settings file first, --param after it: the later setting of a name wins.
    std::vector<std::string> settings;
    if (!settingsPath.empty() && !readSettingsFile(settingsPath, settings, error))
        return usage(error);
    settings.insert(settings.end(), paramTexts.begin(), paramTexts.end());
    std::vector<Track> tracks;
    for (const std::string& text : settings) {
        Track track;
        if (!parseSetting(table, text, track, error))
            return usage(error);
        bool replaced = false;
        for (Track& existing : tracks)
            if (existing.param == track.param) {
                existing = track;
                replaced = true;
            }
        if (!replaced)
            tracks.push_back(track);
    }
    if (!saveSettingsPath.empty() && !writeTextFile(saveSettingsPath, settingsJson(table, tracks), error))
        return usage(error);

    const testinput::PerformerMotion motion =
        motionName == "stop" ? testinput::PerformerMotion::WalkThenStop : testinput::PerformerMotion::Walk;
    if (benchFrames > 0) {
        hostkit::HeadlessGL gl;
        if (!gl.start(error)) {
            std::fprintf(stderr, "vesk-render: %s\n", error.c_str());
            return 1;
        }
        BenchClip clip{width ? width : 1280, height ? height : 720, fps > 0.0 ? fps : 24.0, motion, warmUpFrames};
        const int result = bench(module, baselinePath, clip, benchFrames, tracks, baselineTakesParams);
        module.unload();
        gl.shutdown();
        return result;
    }

    quietFFmpegLog();
    const double sequenceFps = fps > 0.0 ? fps : 24.0;
    std::unique_ptr<FrameSource> source =
        openSource(inputPath, motion, width ? width : 1280, height ? height : 720, sequenceFps, error);
    if (!source)
        return usage(error);
    if (!checkSize(source->width(), source->height(), "the input's size", error))
        return usage(error);

    RenderJob job;
    job.source = source.get();
    job.width = width ? width : source->width();
    job.height = height ? height : source->height();
    job.fps = fps > 0.0 ? fps : (source->frameRate() > 0.0 ? source->frameRate() : 24.0);
    if (frames > 0)
        job.frames = frames;
    else if (source->frameCount() > 0 && source->frameRate() > 0.0)
        job.frames = std::max(1, static_cast<int>(std::lround(source->frameCount() / source->frameRate() * job.fps)));
    else
        job.frames = 48;
    job.bpm = static_cast<float>(bpm);
    job.preview = preview;
    job.quiet = quiet;
    job.premultiplyInput = inputAlpha == "auto" ? source->storedAlpha() == StoredAlpha::Straight
                                                : inputAlpha == "straight";
    if (alphaMatteInUse(table, tracks)) {
        hostkit::RGBAImage first;
        std::string ignored;
        if (source->frameAt(0.0, first, ignored) && opaque(first))
            noteOpaqueInput();
    }
    job.tracks = tracks;

    SinkSettings sinkSettings;
    sinkSettings.width = preview ? job.width * 2 : job.width;
    sinkSettings.height = job.height;
    sinkSettings.fps = job.fps;
    sinkSettings.background = background;
    sinkSettings.gifWidth = gifWidth;
    sinkSettings.sheetColumns = columns;
    sinkSettings.expectedFrames = job.frames;
    // From here on partial files exist: Ctrl-C stops the render so they
    // are removed instead of left behind.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    for (const OutputTarget& target : targets) {
        job.sinks.push_back(makeSink(target, sinkSettings));
        if (!job.sinks.back()->open(error)) {
            for (auto& sink : job.sinks)
                sink->abort();
            return usage(error);
        }
    }

    hostkit::HeadlessGL gl;
    if (!gl.start(error)) {
        for (auto& sink : job.sinks)
            sink->abort();
        std::fprintf(stderr, "vesk-render: %s\n", error.c_str());
        return 1;
    }
    RenderStats stats;
    const double started = platform::monotonicSeconds();
    const int result = renderClip(module, job, stats, error);
    const double seconds = platform::monotonicSeconds() - started;
    module.deinitialise();
    module.unload();
    gl.shutdown();
    if (result != 0) {
        std::fprintf(stderr, "vesk-render: %s%s\n", error.c_str(),
                     result == 130 ? "; incomplete outputs removed" : "");
        return result;
    }
    if (frames > 0 && stats.frames < job.frames)
        std::fprintf(stderr, "vesk-render: note: the input ended after %d of %d frames\n", stats.frames, job.frames);
    if (!quiet) {
        std::string names;
        for (const OutputTarget& t : targets)
            names += (names.empty() ? "" : ", ") + t.path;
        if (names.empty())
            names = "no output (--no-output)";
        // Rates without the start-up (context, shader compilation), so they
        // say what a longer clip would see.
        const double renderOnly = stats.inputSeconds + stats.renderSeconds;
        const double withWriting = renderOnly + stats.outputSeconds;
        std::printf("%s %d frames (%dx%d, %g fps) to %s in %.1f s (start-up %.1f s, input %.1f s, render %.1f s, "
                    "writing %.1f s): %.2f fps rendering alone, %.2f fps with writing\n",
                    targets.empty() ? "rendered" : "wrote", stats.frames, sinkSettings.width, sinkSettings.height,
                    job.fps, names.c_str(), seconds, seconds - withWriting, stats.inputSeconds, stats.renderSeconds,
                    stats.outputSeconds, renderOnly > 0 ? stats.frames / renderOnly : 0.0,
                    withWriting > 0 ? stats.frames / withWriting : 0.0);
    }
    return 0;
}
