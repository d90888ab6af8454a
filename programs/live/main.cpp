// vesk-live: hosts FFGL modules live in a window. The picture moves, the
// panel's sliders (built from each module's own parameter list) change it at
// once, and a look tuned here saves as the JSON vesk-render --settings reads.
// With --frames it renders that many frames and exits, for scripts and tests.

#include "programs/live/CameraSource.h"
#include "programs/kit/Module.h"
#include "programs/kit/ProgramFiles.h"
#include "programs/live/LiveApp.h"
#include "programs/render/ChainParams.h"
#include "programs/render/ModuleParams.h"
#include "programs/render/OutputTarget.h"
#include "programs/render/PathGuard.h"

#include <CLI/CLI.hpp>
#include "VeskVersion.h"

#include <cstdio>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Appended to --help output by app.footer.
const char* kFooter = R"(
Inputs (--input, or drop a file on the window):
  performer (default)    the built-in walking figure
  still.png              one PNG held
  shots/frame_%04d.png   a numbered PNG sequence, or a folder of PNGs (loops)
  clip.mov / .webm ...   any video FFmpeg reads (loops)
  camera, camera:/dev/video0   a V4L2 camera (--list-cameras)

Keys: space pause, F full screen, Esc leave full screen, S snapshot, R record
on and off, Tab hide the panel, V next view, Ctrl+Q quit. Snapshots and
recordings go to --capture-dir as vesk-live_NNNN.png / .mp4 / .webm / .mov,
always under a new name.

--param and --settings name parameters as vesk-render does (a chain's
modules by place or name where names collide); the panel's Save writes the
same JSON, which vesk-render --settings reads.
)";

} // namespace

// Parses the options, answers the listing modes, rejects bad sizes, rates and paths with exit code
// 2, then hands the options to LiveApp, whose run result becomes the exit code.
int main(int argc, char** argv)
{
    CLI::App app{"Hosts FFGL modules live in a window, with a panel of their parameters."};
    app.set_version_flag("--version", "vesk-live " VESK_VERSION_TEXT);
    app.footer(kFooter);
    live::LiveOptions options;
    std::string sizeText, windowText;
    bool listCameras = false;
    bool listParams = false;
    // Each --module adds one module, and the order given is the chain's order.
    app.add_option("-m,--module", options.modules, "module to host (repeatable: a chain, in this order; default: "
                                                    "VeskGoo.so of this build)");
    app.add_option("-i,--input", options.input, "performer, a PNG, a PNG pattern or folder, a video, or camera")
        ->capture_default_str();
    app.add_option("--size", sizeText, "preview size WIDTHxHEIGHT the modules work at (default: the input's "
                                       "aspect, 360 lines)");
    // The range check rejects preview heights outside 2 to render::kMaxSize while parsing.
    app.add_option("--preview-lines", options.previewHeight, "preview height when --size is not given")
        ->capture_default_str()
        ->check(CLI::Range(2, render::kMaxSize));
    app.add_option("--param", options.params, "[MODULE:]NAME=VALUE or NAME=TIME:VALUE,..., as vesk-render takes "
                                              "them (repeatable)");
    app.add_option("--settings", options.settingsPath, "JSON settings file, as vesk-render reads it");
    app.add_option("--save-settings", options.saveSettingsPath,
                   "at the end, write every module's values as the panel's Save does");
    app.add_option("--view", options.view, "output, side (input | output) or input")
        ->capture_default_str()
        ->check(CLI::IsMember({"output", "side", "input"}));
    app.add_option("--background", options.background, "behind the picture: checker, black, white, grey or "
                                                       "#RRGGBB")
        ->capture_default_str();
    app.add_option("--frames", options.frames, "render this many frames in lock step, then exit")
        ->check(CLI::Range(1, 1000000));
    app.add_option("--fps", options.fps, "frame rate of the clip clock with --frames")
        ->capture_default_str()
        ->check(CLI::Range(0.1, 1000.0));
    app.add_option("--screenshot", options.screenshot, "write the whole window as a PNG at the end");
    app.add_flag("--snapshot", options.snapshotAtEnd, "take a snapshot (as S) after the last frame of --frames");
    app.add_flag("--record", options.recordAll, "record (as R) from the first frame of --frames to the last");
    app.add_option("--capture-dir", options.captureFolder, "where snapshots and recordings go")
        ->capture_default_str();
    app.add_option("--record-format", options.recordFormat, "mp4 (over the background), webm (alpha) or mov "
                                                           "(ProRes 4444 with alpha)")
        ->capture_default_str()
        ->check(CLI::IsMember({"mp4", "webm", "mov"}));
    app.add_option("--window", windowText, "window size WIDTHxHEIGHT (default 1280x720)");
    app.add_flag("--no-panel", options.hidePanel, "start with the panel hidden (Tab shows it)");
    app.add_flag("--paused", options.startPaused, "start paused on the input's first picture (space plays)");
    app.add_flag("--fullscreen", options.fullscreen, "start full screen (F or Esc leaves it)");
    app.add_flag("--list-cameras", listCameras, "print the cameras found and exit");
    app.add_flag("--list-params", listParams, "print the modules' parameters and exit");
    // CLI::Success is thrown for --help and --version and keeps app.exit's code. Every parse error
    // prints its message and returns 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) { // --help, --version
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }

    std::string error;
    // Handled before the size checks, and returns 0 even when no camera is found; the reason then
    // goes to standard error.
    if (listCameras) {
        const std::vector<live::CameraDevice> cameras = live::listCameras(error);
        for (const live::CameraDevice& camera : cameras)
            std::printf("%s  %s\n", camera.path.c_str(), camera.description.c_str());
        if (cameras.empty())
            std::fprintf(stderr, "vesk-live: %s\n", error.c_str());
        return 0;
    }
    if (!sizeText.empty() && !render::parseSize(sizeText, options.width, options.height, error)) {
        std::fprintf(stderr, "vesk-live: %s\n", error.c_str());
        return 2;
    }
    // This message replaces parseSize's error and names the allowed range.
    if (!windowText.empty() && !render::parseSize(windowText, options.windowWidth, options.windowHeight, error)) {
        std::fprintf(stderr, "vesk-live: --window %s is not a window size from 1x1 to %dx%d\n", windowText.c_str(),
                     render::kMaxSize, render::kMaxSize);
        return 2;
    }
    // A NaN passes the range check above; a clock needs a real rate.
    if (!(options.fps >= 0.1 && options.fps <= 1000.0)) {
        std::fprintf(stderr, "vesk-live: --fps must be a number from 0.1 to 1000\n");
        return 2;
    }
    // Ending captures need a last frame, which only --frames provides.
    if ((options.snapshotAtEnd || options.recordAll) && options.frames == 0) {
        std::fprintf(stderr, "vesk-live: --snapshot and --record need --frames (live, press S and R)\n");
        return 2;
    }
    // With no --module, the build's own module beside the program is hosted.
    if (options.modules.empty())
        options.modules.push_back(hostkit::moduleBesideProgram("effect", "VeskGoo.so"));
    // dlopen looks a bare name up in the library path, not here: a module
    // named on the command line is a file.
    for (std::string& path : options.modules) {
        // A path that cannot be made absolute is kept as given.
        std::error_code code;
        const fs::path absolute = fs::absolute(path, code);
        if (!code)
            path = absolute.lexically_normal().string();
    }
    // What the run writes by name (--screenshot, --save-settings) never
    // replaces what it reads, as in vesk-render.
    std::vector<render::PlannedWrite> writes;
    if (!options.screenshot.empty())
        writes.push_back({options.screenshot, "--screenshot"});
    if (!options.saveSettingsPath.empty())
        writes.push_back({options.saveSettingsPath, "--save-settings"});
    std::vector<render::PlannedRead> reads;
    // The built-in performer and cameras are not files, so only other inputs are checked.
    if (options.input != "performer" && !live::isCameraInput(options.input))
        reads.push_back({options.input, "the input"});
    for (const std::string& path : options.modules)
        reads.push_back({path, "the module"});
    if (!options.settingsPath.empty())
        reads.push_back({options.settingsPath, "the settings file"});
    // checkPaths compares the planned writes with the reads and refuses the run when one would
    // replace the other.
    if (!render::checkPaths(writes, reads, error)) {
        std::fprintf(stderr, "vesk-live: %s\n", error.c_str());
        return 2;
    }
    // Listing parameters loads the chain only after the path check, and exits before any window
    // opens.
    if (listParams) {
        render::ModuleChain chain;
        for (const std::string& path : options.modules)
            chain.add(path);
        std::printf("%s", render::formatChainParams(chain).c_str());
        return 0;
    }
    // LiveApp receives the checked options, including the absolute module paths.
    live::LiveApp live(options);
    return live.run();
}
