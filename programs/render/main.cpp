// vesk-render: renders a clip through an FFGL plug-in module the way a host
// drives it (through plugMain, in a headless OpenGL context) and writes PNG
// frames with a contact sheet, or video files, while it renders. With
// --bench it times the module against the pass-through module instead.

#include "platform/Platform.h"
#include "programs/kit/HeadlessGL.h"
#include "programs/kit/Module.h"
#include "programs/kit/ProgramFiles.h"
#include "programs/render/AudioTrack.h"
#include "programs/render/Bench.h"
#include "programs/render/ChainParams.h"
#include "programs/render/FFmpeg.h"
#include "programs/render/FrameSink.h"
#include "programs/render/FrameSource.h"
#include "programs/render/Keyframes.h"
#include "programs/render/ModuleChain.h"
#include "programs/render/OutputTarget.h"
#include "programs/render/PathGuard.h"
#include "programs/render/PixelOps.h"
#include "programs/render/RenderLoop.h"
#include "programs/render/Settings.h"

#include <CLI/CLI.hpp>
#include "VeskVersion.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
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

// Exit code for every error found before rendering starts: bad arguments, unreadable input, unsafe
// paths and failed output opens; GL and render failures exit with 1 instead.
constexpr int kUsageError = 2;

// Help footer that CLI11 prints after the option list for --help; each rule it states is carried
// out by the functions below, so a change in behaviour needs a matching change here.
const char* kInputHelp = R"(
Inputs (--input):
  performer (default)   the built-in walking figure, drawn premultiplied
  still.png             one PNG held for the whole clip (straight alpha)
  shots/frame_%04d.png  a numbered PNG sequence (straight alpha), --fps frames a second
  shots/                every PNG in a folder, in number order (straight alpha)
  clip.mov / .webm ...  any video FFmpeg reads; alpha from ProRes 4444, VP9 in WebM,
                        PNG or QuickTime Animation in MOV (straight alpha); frame rate
                        and length from the file unless --fps / --frames are given
                        and shown as players show it: turned upright by the rotation the
                        file records (phones' portrait clips) and at square pixels
                        (anamorphic clips widened by their pixel aspect)
  Straight colour is premultiplied before it reaches the module, as hosts hand it
  over; --input-alpha premultiplied takes a source's colour as premultiplied already.
  --start S and --duration S trim the input as ffmpeg's -ss and -t do.
  An input without alpha is opaque, so the whole frame counts as the person and
  the slime has no outline to cling to: put the keyer before the slime
  (--module VeskAlpha.so --module VeskGoo.so), or for a performer over black use
  --param Mask_Source="Luma Key" --param Luma_Key=0.12 (what is brighter than the
  threshold is the person: raise it until the background drops out). Scope "Full
  Frame" is no cure: it too makes the whole picture the person, so the picture
  comes back without slime.

Modules (--module, repeatable): a chain in the order given, each module's output
  the next one's input (default: VeskGoo.so beside this program). A parameter
  goes to the one module that has its name; where two share it, name the module:
  --param 2:Mode=... (its place, from 1) or --param VeskAlpha:Mode=... (its file's
  name). --list-params shows every module's table.

Outputs (--out, repeatable, all written in one render):
  DIR                   PNG frames (straight alpha) and contact_sheet.png
  NAME.mp4              H.264 over --background (MP4 has no alpha); sound as AAC
  NAME.webm             VP9 with alpha; sound as Opus
  NAME.mov              ProRes 4444 with alpha (png or qtrle: lossless); sound as
                        16-bit PCM
  NAME.gif              GIF over --background with a palette made for the clip
  NAME.EXT:CODEC gives one output its own codec (--out a.mov:png --out b.gif);
  --codec applies to every video without its own. The text after the last colon
  is a codec only when it is a plain word after a video file's name, so
  C:\clips\a.mov stays a path.
  Sound: the input's sound goes into every MP4, WebM and MOV, cut to the rendered
  range (--start, --duration, --frames) and in step with the frames (the clip's
  first picture is time 0), silence where the input has none; more than two
  channels are mixed down to stereo; --no-audio leaves it out. A GIF or PNG folder cannot carry it: a note
  says so.
  Files are written as NAME.partial and renamed when complete.
  Nothing the run reads (input, its frames, modules, settings files) is ever
  written over, links and relative paths resolved; nor is one output named twice.
  --background input lays the result over the input clip itself, in every output.

Parameters: --param NAME=VALUE, the value in the parameter's range or an option
label (--list-params shows them). Keys over time: --param Thickness=0s:0.2,4s:0.9
moves linearly between keys; options switch at each key. --settings FILE reads a
JSON object of the same NAME: VALUE pairs; --param given as well wins. For a chain,
--settings MODULE:FILE gives one module its own file, and a file may hold one
object per module ({"VeskAlpha": {...}, "VeskGoo": {...}}), as --save-settings
writes it for a chain.

Time: every module is sent the clip's time, frame by frame, and its animation
follows it: vesk-render sets FX_DEMO_CLOCK for its own process, the switch with
which Vesk Goo takes the host's clock instead of the wall clock. The same input
and settings give the same frames however fast the machine renders.

Existing outputs: a file, or a folder that holds frames of an earlier run, is
  replaced only with -y (--overwrite), as ffmpeg does without a terminal; -n
  (--no-overwrite) says the default explicitly.

Benchmark (--bench N): times N frames of the module (after --warmup untimed ones),
  then of the pass-through module on the same pictures, and prints milliseconds per
  frame. With --input it decodes the input's first 8 frames from --start (fewer when
  --duration or --frames hold fewer) before timing and plays them in turn, at the
  input's size unless --size is given; without it, 8 frames of the performer at
  --size (default 1280x720). Pick the part of a clip to time with --start. The
  figures name the input and give its pictures' size and mean alpha (how much of
  them is the person, which the slime's cost follows most). Nothing is written:
  --out, --codec, --preview and the other output options are read (a malformed
  one is still refused) and then left unused.

Exit codes: 0 done, 1 failure, 2 bad input or arguments, 130 interrupted.
)";

// Only sets stopRequested; main reports an interrupted render (result 130) with the note that
// incomplete outputs were removed.
void onSignal(int) { stopRequested = true; }

// Prints the message with the program's prefix and returns 2, so callers can write "return
// usage(error)" for any failure that should exit with the usage code.
int usage(const std::string& message)
{
    std::fprintf(stderr, "vesk-render: %s\n", message.c_str());
    return kUsageError;
}

// Writes the text to the partial name, then lets completeFile move it into place, so a failed
// write leaves the target untouched; the partial file is discarded on either failure.
bool writeTextFile(const std::string& path, const std::string& text, std::string& error)
{
    const fs::path parent = fs::path(path).parent_path();
    std::error_code code;
    // A folder at the target path is refused up front so the message names the cause, rather than
    // a later stream or rename error.
    if (fs::is_directory(path, code)) {
        error = "cannot write the settings file " + path + ": it is a folder";
        return false;
    }
    // Errors from create_directories are swallowed into `code`; if the folder cannot be made,
    // opening the stream below fails and reports "cannot write".
    if (!parent.empty())
        fs::create_directories(parent, code);
    {
        std::ofstream file(partialName(path));
        // Also fails when the file could not be opened at all, since writing to a closed stream
        // sets its fail state.
        if (!(file << text)) {
            error = "cannot write " + path;
            discardPartial(path);
            return false;
        }
    }
    if (completeFile(path, error))
        return true;
    discardPartial(path);
    return false;
}

// Whether the settings ever ask for the person's alpha matte: "Scope"
// "Person" with "Mask_Source" "Alpha (VeskAlpha)".
bool alphaMatteInUse(const ParamTable& table, const std::vector<Track>& tracks)
{
    // A module whose table lacks either parameter can never ask for the alpha matte.
    const ParamInfo* scope = table.find("Scope");
    const ParamInfo* source = table.find("Mask_Source");
    if (!scope || !source)
        return false;
    // Option parameters hold an option's index as their value, so the labels are turned into
    // indices and compared with the value truncated to int.
    const int person = ParamTable::labelIndex(*scope, "Person");
    const int alpha = ParamTable::labelIndex(*source, "Alpha (VeskAlpha)");
    // With no track for a parameter, its default holds for the whole clip, written as one key at 0
    // s; a track from the settings replaces it.
    Track scopeTrack{scope, {{0.0, scope->defaultValue}}};
    Track sourceTrack{source, {{0.0, source->defaultValue}}};
    for (const Track& t : tracks) {
        if (t.param == scope)
            scopeTrack = t;
        if (t.param == source)
            sourceTrack = t;
    }
    // Options switch only at keys, so checking time 0 and every key of both tracks covers every
    // combination the clip passes through. Example: Scope keys 0s:"Full Frame",2s:"Person" with
    // Mask_Source left at "Alpha (VeskAlpha)" gives times {0, 0, 2, 0}; at 2 s both match, so the
    // result is true.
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

// Whether a module takes its matte from the input's alpha with no keyer
// ("VKAL") before it to make one.
bool alphaMatteMeetsInput(const ModuleChain& chain)
{
    // Walks the chain in order: a keyer reached first ends the search with false, since every
    // later module sees its output rather than the input's alpha. Example: --module VeskAlpha.so
    // --module VeskGoo.so returns false at the first entry.
    for (const auto& entry : chain.modules()) {
        if (entry->identifier == "VKAL")
            return false;
        if (alphaMatteInUse(entry->table, chain.tracks(*entry)))
            return true;
    }
    return false;
}

// Printed at most once, only when openInput finds an opaque first frame feeding a module that uses
// the alpha matte; the suggested module paths are the ones found beside this program.
void noteOpaqueInput()
{
    std::fprintf(stderr,
                 "vesk-render: note: the input has no alpha (its first frame is opaque all over), so with \"Scope\" "
                 "\"Person\" and \"Mask_Source\" \"Alpha (VeskAlpha)\" the whole frame counts as the person and "
                 "the slime has no outline to cling to.\n"
                 "  Key the footage first with the keyer chain: --module %s --module %s\n"
                 "  (add --background input to lay the result over the clip). For a performer over black, "
                 "--param Mask_Source=\"Luma Key\" --param Luma_Key=0.12 keys by brightness instead (raise the "
                 "threshold until the background drops out).\n",
                 hostkit::moduleBesideProgram("alpha", "VeskAlpha.so").c_str(),
                 hostkit::moduleBesideProgram("effect", "VeskGoo.so").c_str());
}

// Everything the command line says, as given.
struct Options {
    // Empty as parsed; checkOptions adds the default effect module when no --module was given.
    std::vector<std::string> modulePaths;
    // Used only by --bench, as the pass-through module timed on the same pictures.
    std::string baselinePath =
        hostkit::moduleBesideProgram("passthrough", "VeskPassThrough.so", hostkit::Installed::BesidePlugins);
    std::string inputPath = "performer";
    std::vector<std::string> outputs;
    std::string sizeText;
    std::string motionName = "walk";
    std::string backgroundText = "checker";
    std::string codecName;
    std::string inputAlpha = "auto";
    std::vector<std::string> settingsPaths;
    std::string saveSettingsPath;
    std::vector<std::string> paramTexts;
    // 0 means not given: openInput derives the count from --duration, the input's length, or 48.
    int frames = 0;
    // 0 means not given: the input's own rate is used, else 24.
    double fps = 0.0;
    double start = 0.0;    // into the input, seconds
    double duration = 0.0; // 0: to the end
    double bpm = 120.0;
    int columns = 4;
    int gifWidth = 480;
    // Above 0 switches main from rendering to runBench.
    int benchFrames = 0;
    int warmUpFrames = 5;
    bool preview = false;
    bool quiet = false;
    bool listParams = false;
    bool noOutput = false;
    bool noAudio = false;
    bool overwrite = false;
    bool neverOverwrite = false;
    bool baselineTakesParams = false;
};

// What the options mean once checked, before any module or file is opened.
struct Plan {
    // Each side stays 0 unless --size gives it; with exactly one side given, openInput derives the
    // other from the input's aspect.
    int width = 0; // 0: the input's
    int height = 0;
    // Left at its default when --background is "input", since overInput then replaces it.
    Background background;
    bool overInput = false;
    std::vector<OutputTarget> targets;
    testinput::PerformerMotion motion = testinput::PerformerMotion::Walk;
    // Every path the run opens for reading is added here as it is found, so checkPaths can refuse
    // an output that would land on one.
    std::vector<PlannedRead> reads;   // what the run reads ...
    std::vector<PlannedWrite> writes; // ... and may never write over
};

// Step 1: the command line. -1 to go on, else the exit code.
int parseArguments(int argc, char** argv, Options& o)
{
    // Returns -1 when parsing succeeded, the code from app.exit for --help and --version, and 2
    // for any parse error whatever CLI11's own code.
    CLI::App app{"Renders a clip through an FFGL plug-in module the way a host does, and writes PNG frames or "
                 "video files."};
    app.set_version_flag("--version", "vesk-render " VESK_VERSION_TEXT);
    app.footer(kInputHelp);
    app.add_option("-i,--input", o.inputPath, "performer, a PNG, a PNG pattern or folder, or a video file")
        ->capture_default_str();
    app.add_option("-o,--out", o.outputs, "a folder for PNG frames, or a .mp4, .webm, .mov or .gif file, FILE:CODEC "
                                          "for its own codec (repeatable; default: the folder out)");
    app.add_option("--module", o.modulePaths, "plug-in module to load (repeatable: a chain, in order; default: "
                                              "VeskGoo.so beside this program)");
    app.add_option("--size", o.sizeText, "output size WIDTHxHEIGHT, or WIDTHx / xHEIGHT to keep the input's aspect "
                                         "(default: the input's size; 1280x720 for the performer)");
    app.add_option("--fps", o.fps, "frames per second (default: the input's; 24 for stills and sequences)")
        ->check(CLI::Range(0.1, 1000.0));
    app.add_option("--frames", o.frames, "number of frames (default: the input's length; 48 for the performer and "
                                         "stills)")
        ->check(CLI::Range(1, 10000000));
    CLI::Option* durationOption =
        app.add_option("--duration", o.duration, "seconds to render, as ffmpeg's -t (default: to the input's end)")
            ->check(CLI::Range(0.001, 1e7));
    app.add_option("--start", o.start, "seconds into the input to start from, as ffmpeg's -ss")
        ->check(CLI::Range(0.0, 1e7));
    // Both set the clip's length, so giving both is a parse error.
    app.get_option("--frames")->excludes(durationOption);
    app.add_option("--bpm", o.bpm, "tempo the host sends; the beat follows the clip's time")
        ->capture_default_str()
        ->check(CLI::Range(1.0, 1000.0));
    app.add_option("--param", o.paramTexts, "[MODULE:]NAME=VALUE or [MODULE:]NAME=TIME:VALUE,TIME:VALUE... "
                                            "(repeatable)");
    app.add_option("--settings", o.settingsPaths, "[MODULE:]FILE, a JSON file of parameter values (repeatable)");
    app.add_option("--save-settings", o.saveSettingsPath,
                   "write every parameter's value to this JSON file, then render");
    app.add_flag("--list-params", o.listParams, "print the modules' parameters and exit");
    app.add_option("--background", o.backgroundText, "behind outputs without alpha: checker, black, white, grey or "
                                                     "#RRGGBB; input: the result over the input clip in every output")
        ->capture_default_str();
    app.add_option("--codec", o.codecName, "codec of the video outputs without their own (FILE:CODEC): h264 (.mp4, "
                                           ".mov), vp9 (.webm), prores, png, qtrle (.mov), gif (.gif)");
    app.add_option("--gif-width", o.gifWidth, "GIFs wider than this are scaled down (0: never)")
        ->capture_default_str()
        ->check(CLI::Range(0, 16384));
    app.add_flag("--preview", o.preview, "write input | output side by side");
    app.add_flag("-q,--quiet", o.quiet, "no progress bar and no summary");
    app.add_flag("--no-audio", o.noAudio, "leave the input's sound out of every output, as ffmpeg's -an");
    app.add_flag("--no-output", o.noOutput, "render and read back every frame but write nothing (for timing)");
    app.add_option("--input-alpha", o.inputAlpha, "how the input's colour is taken: auto, straight, premultiplied")
        ->capture_default_str()
        ->check(CLI::IsMember({"auto", "straight", "premultiplied"}));
    app.add_option("--motion", o.motionName, "performer motion: walk or stop")
        ->capture_default_str()
        ->check(CLI::IsMember({"walk", "stop"}));
    app.add_option("--columns", o.columns, "contact sheet columns")->capture_default_str()->check(CLI::Range(1, 16));
    app.add_option("--bench", o.benchFrames, "time this many frames of the module on the input against the "
                                             "pass-through module instead of rendering (see Benchmark below)")
        ->check(CLI::Range(1, 100000));
    app.add_option("--baseline", o.baselinePath, "pass-through module for --bench")->capture_default_str();
    app.add_option("--warmup", o.warmUpFrames, "untimed frames before the timed ones of --bench")
        ->capture_default_str()
        ->check(CLI::Range(0, 100000));
    // -y and -n exclude each other; only -y changes behaviour, since refusing existing outputs is
    // the default.
    CLI::Option* yes = app.add_flag("-y,--overwrite", o.overwrite, "replace outputs that exist already");
    app.add_flag("-n,--no-overwrite", o.neverOverwrite, "never replace an output that exists (the default, said "
                                                        "explicitly)")
        ->excludes(yes);
    app.add_flag("--baseline-params", o.baselineTakesParams,
                 "the baseline gets the same --param values (another build of the same module)");
    // An option that takes a value takes exactly one, never empty and never
    // the next option: "--out --frames 2" is a missing value, not a folder
    // named "--frames".
    const CLI::Validator oneValue(
        [](std::string& value) -> std::string {
            if (value.empty())
                return "an empty value";
            if (value.size() > 1 && value[0] == '-' && !std::isdigit(static_cast<unsigned char>(value[1])) &&
                value[1] != '.')
                return "\"" + value + "\" is an option: the value before it is missing";
            return std::string();
        },
        "", "one value");
    // A type size above 0 marks options that take a value; flags are skipped. Without
    // allow_extra_args(false), a repeatable option would swallow every following word.
    for (CLI::Option* option : app.get_options())
        if (option->get_type_size() > 0) {
            option->check(oneValue);
            option->allow_extra_args(false); // a repeatable one: once per occurrence
        }
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) { // --help, --version
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the parse error and help hint; its return value is ignored so that every
        // parse error exits with 2.
        app.exit(e);
        return kUsageError;
    }
    return -1;
}

// Step 2: what can be checked without a module or GL.
bool checkOptions(Options& o, Plan& plan, std::string& error)
{
    // One side alone ("640x" or "x360") keeps the input's aspect.
    const std::string& size = o.sizeText;
    // A one-sided size is parsed as a square of that side so it shares parseSize's range checks;
    // the error is then reworded to name the one-sided forms. Example: "640x" is checked as
    // "640x640" and sets plan.width to 640, leaving height 0; "x360" sets height to 360.
    if (!size.empty() && (size.front() == 'x' || size.back() == 'x')) {
        const std::string side = size.front() == 'x' ? size.substr(1) : size.substr(0, size.size() - 1);
        int w = 0, h = 0;
        if (!parseSize(side + "x" + side, w, h, error)) {
            error = "--size must be WIDTHxHEIGHT, WIDTHx or xHEIGHT with sides 1 .. " + std::to_string(kMaxSize) +
                    ", got \"" + size + "\"";
            return false;
        }
        (size.front() == 'x' ? plan.height : plan.width) = w;
    } else if (!size.empty() && !parseSize(size, plan.width, plan.height, error)) {
        return false;
    }
    // "input" is not a colour, so it skips parseBackground and leaves plan.background at its
    // default.
    plan.overInput = o.backgroundText == "input";
    if (!plan.overInput && !parseBackground(o.backgroundText, plan.background, error))
        return false;
    if (o.noOutput && !o.outputs.empty()) {
        error = "--no-output and --out exclude each other";
        return false;
    }
    // Without --out and without --no-output, frames go to the folder "out"; with --no-output,
    // targets stay empty.
    if (o.outputs.empty() && !o.noOutput)
        o.outputs.push_back("out");
    // Each --out is parsed with --codec as the fallback for outputs that name no codec of their
    // own; the first malformed one stops the run.
    for (const std::string& text : o.outputs) {
        OutputTarget target;
        if (!parseOutput(text, o.codecName, target, error))
            return false;
        plan.targets.push_back(target);
    }
    // A --codec with only PNG folders to apply to is an error rather than silently unused.
    if (!o.codecName.empty()) {
        bool anyVideo = false;
        for (const OutputTarget& t : plan.targets)
            anyVideo = anyVideo || t.kind == OutputKind::Video;
        if (!anyVideo) {
            error = "--codec " + o.codecName + " needs a video output (.mp4, .webm, .mov or .gif)";
            return false;
        }
    }
    if (o.modulePaths.empty())
        o.modulePaths.push_back(hostkit::moduleBesideProgram("effect", "VeskGoo.so"));
    // runBench times chain.modules()[0] alone, so a chain is refused here.
    if (o.benchFrames > 0 && o.modulePaths.size() > 1) {
        error = "--bench times one module; give one --module";
        return false;
    }
    plan.motion = o.motionName == "stop" ? testinput::PerformerMotion::WalkThenStop : testinput::PerformerMotion::Walk;
    // Recorded as a write now so checkPaths later keeps it off the modules, settings files and
    // input.
    if (!o.saveSettingsPath.empty())
        plan.writes.push_back({o.saveSettingsPath, "--save-settings"});
    return true;
}

// Step 3: the chain of modules; a file that is missing or no module is the
// user's file error.
bool loadChain(const Options& o, ModuleChain& chain, Plan& plan, std::string& error)
{
    // Each module is recorded as a read before its check, so a failure still leaves the path
    // listed; the loop stops at the first module that is missing, not a regular file, or fails to
    // load.
    for (const std::string& path : o.modulePaths) {
        plan.reads.push_back({path, "the module"});
        std::error_code code;
        if (!fs::is_regular_file(path, code)) {
            // A folder or other non-file at the path is reported differently from a path that does
            // not exist.
            error = fs::exists(path, code) ? "the module " + path + " is not a file" : "cannot find the module " + path;
            return false;
        }
        // A non-empty failure string means the chain could not load that module; its text is
        // passed on as the error.
        const ChainModule& entry = chain.add(path);
        if (!entry.failure.empty()) {
            error = entry.failure;
            return false;
        }
    }
    return true;
}

// Step 4: settings files first, --param after them: the later setting of a
// name wins.
bool resolveSettings(const Options& o, ModuleChain& chain, Plan& plan, std::string& error)
{
    // Gathered in order, files in the order given and then every --param, so applyChainSettings
    // lets a later setting of the same name win.
    std::vector<ChainSetting> settings;
    for (const std::string& given : o.settingsPaths) {
        // MODULE:FILE, unless the whole text is a file.
        std::string module, path = given;
        const size_t colon = given.find(':');
        std::error_code code;
        size_t ignored = 0;
        std::string notModule;
        // The text is split at its first colon only when the whole text is not an existing file
        // and the part before it names a module in the chain. Example: "VeskAlpha:a.json" with
        // VeskAlpha loaded reads a.json for VeskAlpha, while "C:\x.json" stays one path unless "C"
        // names a module.
        if (colon != std::string::npos && !fs::exists(given, code) &&
            findModule(chain, given.substr(0, colon), ignored, notModule)) {
            module = given.substr(0, colon);
            path = given.substr(colon + 1);
        }
        plan.reads.push_back({path, "the settings file"});
        std::vector<ScopedSetting> read;
        if (!readChainSettingsFile(path, read, error))
            return false;
        for (const ScopedSetting& one : read)
            settings.push_back({module.empty() ? one.module : module, one.text, "settings file " + path});
    }
    // Passed on with no module here; the text is resolved by applyChainSettings.
    for (const std::string& text : o.paramTexts)
        settings.push_back({std::string(), text, "--param"});
    return applyChainSettings(chain, settings, error);
}

// Nothing is written before every path is known to be safe; then the
// settings file, the first thing written.
bool checkAndSaveSettings(const Options& o, const ModuleChain& chain, const Plan& plan, std::string& error)
{
    // The path check comes first; existing outputs are refused only without -y. The settings file
    // is written only after both pass, so a refused run writes nothing.
    if (!checkPaths(plan.writes, plan.reads, error) || (!o.overwrite && !checkNotExisting(plan.writes, error)))
        return false;
    // No --save-settings means nothing to write, which counts as success.
    return o.saveSettingsPath.empty() || writeTextFile(o.saveSettingsPath, chainSettingsText(chain), error);
}

// Step 5: the input, and from it the clip's size, rate and length.
std::unique_ptr<FrameSource> openInput(const Options& o, const ModuleChain& chain, Plan& plan, RenderJob& job,
                                       std::string& error)
{
    quietFFmpegLog();
    // The 1280x720 and 24 fps fallbacks are what openSource gets when --size does not give both
    // sides or --fps is absent; job.width and job.height are settled below.
    std::unique_ptr<FrameSource> source =
        openSource(o.inputPath, plan.motion, plan.width && plan.height ? plan.width : 1280,
                   plan.width && plan.height ? plan.height : 720, o.fps > 0.0 ? o.fps : 24.0, error);
    // The input's own size is checked even when --size overrides it.
    if (!source || !checkSize(source->width(), source->height(), "the input's size", error))
        return nullptr;
    job.source = source.get();
    job.width = plan.width ? plan.width : source->width();
    job.height = plan.height ? plan.height : source->height();
    // Exactly one side given: the other follows the input's aspect, rounded to an even number when
    // any output uses libx264. Example: 1920x1080 with --size x301 gives 535.1, which becomes 536
    // when an output uses libx264 and 535 otherwise; --size 640x gives 360.
    if ((plan.width == 0) != (plan.height == 0)) {
        // The other side from the input's aspect, even where H.264 needs it.
        bool even = false;
        for (const OutputTarget& t : plan.targets)
            even = even || (t.codec && std::string(t.codec->encoder) == "libx264");
        const double aspect = static_cast<double>(source->width()) / source->height();
        int& derived = plan.width ? job.height : job.width;
        const double exact = plan.width ? plan.width / aspect : plan.height * aspect;
        derived = even ? std::max(2, 2 * static_cast<int>(std::lround(exact / 2.0)))
                       : std::max(1, static_cast<int>(std::lround(exact)));
        if (!checkSize(job.width, job.height, "--size " + o.sizeText + " gives", error))
            return nullptr;
    }
    // --fps wins, then the input's rate, then 24 for sources that report none.
    job.fps = o.fps > 0.0 ? o.fps : (source->frameRate() > 0.0 ? source->frameRate() : 24.0);
    job.inputStart = o.start;
    // Seconds of input; 0 when the source reports no frame count or rate, which skips the
    // past-the-end check and the length-based count.
    const double length = source->frameCount() > 0 && source->frameRate() > 0.0
                              ? source->frameCount() / source->frameRate()
                              : 0.0;
    if (length > 0.0 && o.start >= length) {
        error = "--start " + formatNumber(static_cast<float>(o.start)) + " s is past the end of the input (" +
                formatNumber(static_cast<float>(length)) + " s)";
        return nullptr;
    }
    // Frame count precedence: --frames, then --duration times fps, then the input left after
    // --start, then 48. Example: a 10 s input at 25 fps with --start 4 gives lround(6 × 25) = 150
    // frames.
    if (o.frames > 0)
        job.frames = o.frames;
    else if (o.duration > 0.0)
        job.frames = std::max(1, static_cast<int>(std::lround(o.duration * job.fps)));
    else if (length > 0.0)
        job.frames = std::max(1, static_cast<int>(std::lround((length - o.start) * job.fps)));
    else
        job.frames = 48;
    job.bpm = static_cast<float>(o.bpm);
    job.preview = o.preview;
    job.quiet = o.quiet;
    // With "auto" the source decides: straight stored alpha is premultiplied; otherwise "straight"
    // premultiplies and "premultiplied" takes colour as it is.
    job.premultiplyInput = o.inputAlpha == "auto" ? source->storedAlpha() == StoredAlpha::Straight
                                                  : o.inputAlpha == "straight";
    job.overInput = plan.overInput;
    // Every file the source reads is recorded as a read, so no output can replace an input frame.
    for (const std::string& file : source->files())
        plan.reads.push_back({file, file == o.inputPath ? "the input" : "the input frame"});
    std::error_code code;
    if (fs::is_directory(o.inputPath, code))
        plan.reads.push_back({o.inputPath, "the input folder"});
    // The first frame is decoded for this check only when a module would use the input's alpha as
    // its matte; a failed decode skips the note.
    if (alphaMatteMeetsInput(chain)) {
        hostkit::RGBAImage first;
        std::string ignored;
        if (source->frameAt(0.0, first, ignored) && opaque(first))
            noteOpaqueInput();
    }
    return source;
}

// Step 5b: the input's sound, for the outputs that carry it. Null without
// sound (or with --no-audio), and on a failure with `error` set.
std::unique_ptr<AudioTrack> openSound(const Options& o, const Plan& plan, const FrameSource& source, RenderJob& job,
                                      SinkSettings& sinkSettings, std::string& error)
{
    // No sound is opened with --no-audio, with --no-output (no targets) or when the source has no
    // sound file; an empty error then tells main this is not a failure.
    if (o.noAudio || plan.targets.empty() || source.soundFile().empty())
        return nullptr;
    bool anyCarries = false;
    for (const OutputTarget& t : plan.targets)
        anyCarries = anyCarries || carriesSound(t);
    // The track starts at the source's time origin plus --start, so its samples line up with the
    // first rendered frame.
    auto sound = std::make_unique<AudioTrack>();
    if (!sound->open(source.soundFile(), source.timeOrigin(), o.start, error)) {
        // Sound that cannot be read matters only to an output that keeps it.
        if (!anyCarries)
            error.clear();
        return nullptr;
    }
    // The note about outputs that cannot carry sound is printed whether or not other outputs carry
    // it.
    const std::string note = soundLeftOutNote(plan.targets);
    if (!note.empty())
        std::fprintf(stderr, "vesk-render: note: %s\n", note.c_str());
    // Without a carrying output the opened track is dropped here.
    if (!anyCarries)
        return nullptr;
    // job.sound is a plain pointer; the returned unique_ptr is what keeps the track alive, so main
    // holds it until the render ends.
    sinkSettings.sound = sound->format();
    job.sound = sound.get();
    return sound;
}

// Step 6: the outputs, once nothing they write can land on what is read.
bool openOutputs(const Options& o, const ModuleChain& chain, Plan& plan, RenderJob& job, SinkSettings& sinkSettings,
                 std::string& error)
{
    // Outputs join the writes only now, with PNG folders marked as such, so checkAndSaveSettings
    // checks them together with --save-settings.
    for (const OutputTarget& target : plan.targets)
        plan.writes.push_back({target.path, "--out", target.kind == OutputKind::PngFolder});
    if (!checkAndSaveSettings(o, chain, plan, error))
        return false;
    // --preview puts input and output side by side, so every sink gets twice the frame width.
    sinkSettings.width = o.preview ? job.width * 2 : job.width;
    sinkSettings.height = job.height;
    sinkSettings.fps = job.fps;
    sinkSettings.background = plan.background;
    sinkSettings.gifWidth = o.gifWidth;
    sinkSettings.sheetColumns = o.columns;
    sinkSettings.expectedFrames = job.frames;
    // From here on partial files exist: Ctrl-C stops the render so they
    // are removed instead of left behind.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    for (const OutputTarget& target : plan.targets) {
        job.sinks.push_back(makeSink(target, sinkSettings));
        // On the first sink that fails to open, every sink opened so far, the failed one included,
        // is aborted.
        if (!job.sinks.back()->open(error)) {
            for (auto& sink : job.sinks)
                sink->abort();
            return false;
        }
    }
    return true;
}

// The first kBenchPictures pictures a plain render would play (from --start,
// no more than --duration or --frames hold), premultiplied as it hands them
// over. Neighbours rather than pictures spread over the clip: the module's
// motion follows them as it would in a render, and only they are decoded.
// False with `error` set when the input cannot be read.
bool benchPictures(const RenderJob& job, BenchClip& clip, std::string& error)
{
    // Count is kBenchPictures or the clip's frame count, whichever is fewer. Example: --start 2 at
    // 25 fps reads 2.00 s, 2.04 s, 2.08 s and so on.
    const int count = std::min(kBenchPictures, job.frames);
    for (int i = 0; i < count; ++i) {
        const double seconds = job.inputStart + i / job.fps;
        hostkit::RGBAImage picture;
        // frameAt returning false with no error is the end of the input and keeps the pictures
        // read so far; with an error set the bench fails.
        if (!job.source->frameAt(seconds, picture, error)) {
            if (!error.empty())
                return false;
            break; // the input ended sooner than its length said
        }
        // Premultiplied here, as renderClip would do, so the module is timed on the same pictures
        // a render hands it.
        if (job.premultiplyInput)
            premultiply(picture);
        if (clip.pictures.empty())
            clip.firstSeconds = seconds;
        clip.lastSeconds = seconds;
        clip.pictures.push_back(std::move(picture));
    }
    // An input that ended before its first picture is an error, since the bench needs at least one
    // picture to play.
    if (clip.pictures.empty()) {
        error = "the input " + job.source->describe() + " gave no frame";
        return false;
    }
    return true;
}

// --bench writes nothing: the output options (--out, --codec, --preview ...)
// are checked as for a render but not used. With an input other than the
// performer its pictures are decoded before any timing starts.
int runBench(const Options& o, ModuleChain& chain, Plan& plan)
{
    std::string error;
    // Defaults used for the performer; an input other than the performer replaces size and rate
    // with the ones openInput settles.
    BenchClip clip{plan.width ? plan.width : 1280, plan.height ? plan.height : 720, o.fps > 0.0 ? o.fps : 24.0,
                   plan.motion, o.warmUpFrames};
    std::unique_ptr<FrameSource> source;
    // openInput also records the input's files as reads and may print the opaque-input note; the
    // local job is kept only long enough to decode the pictures.
    if (o.inputPath != "performer") {
        RenderJob job;
        source = openInput(o, chain, plan, job, error);
        if (!source || !benchPictures(job, clip, error))
            return usage(error);
        clip.width = job.width;
        clip.height = job.height;
        clip.fps = job.fps;
        clip.name = source->describe();
    }
    // Runs even for --bench, so a bad path is still refused and --save-settings is still written;
    // no output is listed among the writes, since openOutputs never runs.
    if (!checkAndSaveSettings(o, chain, plan, error))
        return usage(error);
    // The GL context starts only after decoding, so decoding time is not counted as start-up.
    hostkit::HeadlessGL gl;
    if (!gl.start(error)) {
        std::fprintf(stderr, "vesk-render: %s\n", error.c_str());
        return 1;
    }
    // checkOptions allowed exactly one module for --bench, so the first entry is the module to
    // time.
    ChainModule& only = *chain.modules()[0];
    const int result = bench(only.module, o.baselinePath, clip, o.benchFrames, chain.tracks(only), o.baselineTakesParams);
    // Modules are stopped before the GL context is shut down.
    chain.stop();
    gl.shutdown();
    return result;
}

// Step 8: the summary line.
void report(const Options& o, const Plan& plan, const RenderJob& job, const SinkSettings& sinkSettings,
            const RenderStats& stats, double seconds)
{
    // Printed even with --quiet, and only when --frames asked for a count the input could not
    // fill.
    if (o.frames > 0 && stats.frames < job.frames)
        std::fprintf(stderr, "vesk-render: note: the input ended after %d of %d frames\n", stats.frames, job.frames);
    if (o.quiet)
        return;
    std::string names;
    for (const OutputTarget& t : plan.targets) {
        names += (names.empty() ? "" : ", ") + t.path;
        if (job.sound && carriesSound(t))
            names += std::string(" (with ") + t.container->soundName + " sound)";
    }
    if (names.empty())
        names = "no output (--no-output)";
    // Rates without the start-up (context, shader compilation), so they
    // say what a longer clip would see.
    const double renderOnly = stats.inputSeconds + stats.renderSeconds;
    const double withWriting = renderOnly + stats.outputSeconds;
    // "rendered" with --no-output, "wrote" when there are targets; the size shown is the sink's,
    // doubled in width by --preview.
    std::printf("%s %d frames (%dx%d, %g fps) to %s in %.1f s (start-up %.1f s, input %.1f s, render %.1f s, "
                "writing %.1f s): %.2f fps rendering alone, %.2f fps with writing\n",
                plan.targets.empty() ? "rendered" : "wrote", stats.frames, sinkSettings.width, sinkSettings.height,
                job.fps, names.c_str(), seconds, seconds - withWriting, stats.inputSeconds, stats.renderSeconds,
                stats.outputSeconds, renderOnly > 0 ? stats.frames / renderOnly : 0.0,
                withWriting > 0 ? stats.frames / withWriting : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    // Before any module is loaded, which reads it once: the animation follows
    // the clip's time, not how fast this machine renders.
    setenv("FX_DEMO_CLOCK", "1", 1);
    Options options;
    // Any value of 0 or more ends the run with that code; -1 means go on.
    if (const int exitCode = parseArguments(argc, argv, options); exitCode >= 0)
        return exitCode;
    std::string error;
    Plan plan;
    ModuleChain chain;
    // Options are checked before any module loads; loadChain records each module as a read.
    if (!checkOptions(options, plan, error) || !loadChain(options, chain, plan, error))
        return usage(error);
    // Listed after loading, so every module's table is known, and before settings are applied, so
    // a bad setting does not stop the listing.
    if (options.listParams) {
        std::printf("%s", formatChainParams(chain).c_str());
        return 0;
    }
    // Settings are applied before --bench so the timed module gets the same tracks a render would.
    if (!resolveSettings(options, chain, plan, error))
        return usage(error);
    if (options.benchFrames > 0)
        return runBench(options, chain, plan);

    RenderJob job;
    const std::unique_ptr<FrameSource> source = openInput(options, chain, plan, job, error);
    if (!source)
        return usage(error);
    SinkSettings sinkSettings;
    // Cleared so only openSound's own failure counts: a null track with an empty error just means
    // no sound.
    error.clear();
    const std::unique_ptr<AudioTrack> sound = openSound(options, plan, *source, job, sinkSettings, error);
    // The outputs open only after sound, because the sinks take the sound format from
    // sinkSettings.
    if ((!sound && !error.empty()) || !openOutputs(options, chain, plan, job, sinkSettings, error))
        return usage(error);

    // Step 7: the render.
    hostkit::HeadlessGL gl;
    if (!gl.start(error)) {
        // Sinks opened above hold partial files, so they are aborted before exiting with 1.
        for (auto& sink : job.sinks)
            sink->abort();
        std::fprintf(stderr, "vesk-render: %s\n", error.c_str());
        return 1;
    }
    RenderStats stats;
    const double started = platform::monotonicSeconds();
    // Returns 0 when done and 130 when stopped by a signal; chain and context are stopped in
    // either case before the result is reported.
    const int result = renderClip(chain, job, stats, error);
    const double seconds = platform::monotonicSeconds() - started;
    chain.stop();
    gl.shutdown();
    if (result != 0) {
        std::fprintf(stderr, "vesk-render: %s%s\n", error.c_str(), result == 130 ? "; incomplete outputs removed" : "");
        return result;
    }
    // Reached only after a complete render; a failed or interrupted one has already returned its
    // code.
    report(options, plan, job, sinkSettings, stats, seconds);
    return 0;
}
