/*
 * Drives the interactive window: GLFW for the window and keys, Dear ImGui for the panel, an
 * InputFeed thread for pictures, and a chain of modules that processes them. run loads modules and
 * settings, opens the window and first input, sizes the preview, starts the chain, then calls
 * frame until quit is set. Each frame carries out queued actions and takes the newest input
 * picture (in lock step, the one for this frame index). It then uploads the picture, runs the
 * chain, draws the picture and panel, and feeds recordings. Callbacks only queue actions or open
 * inputs.
 */
#include "programs/live/LiveApp.h"

#include "platform/Platform.h"
#include "testinput/ImageIO.h"
#include "programs/kit/HeadlessGL.h"
#include "programs/render/FFmpeg.h"
#include "programs/render/FrameSink.h"
#include "programs/render/PixelOps.h"
#include "programs/render/ChainParams.h"
#include "programs/render/Settings.h"

#include "gltoolkit/GL.h"
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace live {

namespace {

// Set by SIGINT or SIGTERM. The handler only stores to the atomic, and frame turns it into quit.
std::atomic<bool> signalled{false};
void onSignal(int) { signalled = true; }

constexpr int kPanelWidth = 410;
constexpr size_t kMessagesKept = 8;
// How long the modules keep running on a paused picture after a change in the panel.
constexpr double kSettleSeconds = 0.75;
// Frames left out of the timing figure printed at the end of a lock-step run.
constexpr int kWarmUpFrames = 5;

// openWindow sets the window's user pointer to the LiveApp before it installs the callbacks that
// read it.
LiveApp* appOf(GLFWwindow* window) { return static_cast<LiveApp*>(glfwGetWindowUserPointer(window)); }

// Only presses count; repeats and releases are ignored. Ctrl+Q quits, while a plain Q does
// nothing.
void onKey(GLFWwindow* window, int key, int, int action, int mods)
{
    if (action != GLFW_PRESS)
        return;
    // Letters typed into a text field of the panel are text, not commands.
    if (ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput)
        return;
    LiveApp* app = appOf(window);
    switch (key) {
    case GLFW_KEY_SPACE: app->act(LiveApp::Action::Pause); break;
    case GLFW_KEY_F: app->act(LiveApp::Action::Fullscreen); break;
    case GLFW_KEY_ESCAPE: app->act(LiveApp::Action::LeaveFullscreen); break;
    case GLFW_KEY_S: app->act(LiveApp::Action::Snapshot); break;
    case GLFW_KEY_R: app->act(LiveApp::Action::Record); break;
    case GLFW_KEY_TAB: app->act(LiveApp::Action::TogglePanel); break;
    case GLFW_KEY_V: app->act(LiveApp::Action::CycleView); break;
    case GLFW_KEY_Q:
        if (mods & GLFW_MOD_CONTROL)
            app->act(LiveApp::Action::Quit);
        break;
    default: break;
    }
}

void onDrop(GLFWwindow* window, int count, const char** paths)
{
    // Only the first of several dropped paths is opened.
    if (count > 0 && paths && paths[0])
        appOf(window)->dropped(paths[0]);
}

void onGlfwError(int code, const char* text) { std::fprintf(stderr, "vesk-live: GLFW error 0x%X: %s\n", code, text); }

// Rounds to the nearest even number, at least 2: 427.5 gives 428, 3 gives 4 (lround of 1.5 is 2),
// and 1 gives 2.
int even(double value) { return std::max(2, static_cast<int>(std::lround(value / 2.0)) * 2); }

} // namespace

// A positive frame count puts the feed in lock step.
LiveApp::LiveApp(LiveOptions given) : options(std::move(given)), feed(options.frames > 0)
{
    panelShown = !options.hidePanel;
    if (options.view == "side")
        view = ViewSideBySide;
    else if (options.view == "input")
        view = ViewInput;
    // Giving both a width and a height fixes the preview size, and choosePreviewSize then leaves
    // it alone.
    if (options.width > 0 && options.height > 0) {
        previewWidth = options.width;
        previewHeight = options.height;
        fixedSize = true;
    }
    previewLines = options.previewHeight;
}

LiveApp::~LiveApp() { closeWindow(); }

// Every message also goes to stderr. The panel keeps the last kMessagesKept, dropping the oldest.
void LiveApp::note(const std::string& text, bool isError)
{
    if (text.empty())
        return;
    std::fprintf(stderr, "vesk-live: %s\n", text.c_str());
    messages.push_back({text, isError});
    messagesAdded = true;
    if (messages.size() > kMessagesKept)
        messages.pop_front();
}

// Callbacks queue actions here, and frame carries them out in order at its start.
void LiveApp::act(Action action) { pending.push_back(action); }

void LiveApp::dropped(const std::string& path)
{
    inputKind = 1;
    filePath = path;
    openInput(path, false);
}

void LiveApp::openInput(const std::string& input, bool wait)
{
    std::string error;
    // When waiting, only a failure is noted. Otherwise the open is only announced, and its outcome
    // arrives later through the feed's messages.
    if (!feed.open(input, wait, error))
        note(error, true);
    else if (!wait)
        note("opening " + input, false);
}

bool LiveApp::openWindow(std::string& error)
{
    glfwSetErrorCallback(onGlfwError);
    if (!glfwInit()) {
        error = "cannot open a window: no display (is DISPLAY set?)";
        return false;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_DOUBLEBUFFER, GLFW_TRUE);
    window = glfwCreateWindow(options.windowWidth, options.windowHeight, "vesk-live", nullptr, nullptr);
    if (!window) {
        error = "cannot create an OpenGL 4.1 core window";
        glfwTerminate();
        return false;
    }
    glfwSetWindowUserPointer(window, this);
    glfwMakeContextCurrent(window);
    // Lock step swaps without waiting for vertical sync, so a run goes as fast as it can; live,
    // swaps follow the display.
    glfwSwapInterval(options.frames > 0 ? 0 : 1);
    if (!hostkit::useCurrentContext(error))
        return false;
    // Installed before Dear ImGui's, which calls them after its own.
    glfwSetKeyCallback(window, onKey);
    glfwSetDropCallback(window, onDrop);
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr; // no imgui.ini left in the working folder
    ImGui::StyleColorsDark();
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 410 core");
    imguiStarted = true;
    // A failure from here on returns with the window still open; run then calls closeWindow to
    // tear it down.
    if (!presenter.start(error))
        return false;
    if (options.fullscreen)
        act(Action::Fullscreen);
    return true;
}

void LiveApp::closeWindow()
{
    if (!window)
        return;
    glfwMakeContextCurrent(window);
    std::string error;
    // A recording still running is finished, and its name reported, before anything else is torn
    // down.
    const std::string name = recorder.stop(error);
    if (!name.empty())
        std::fprintf(stderr, "vesk-live: recorded %s\n", name.c_str());
    else if (!error.empty())
        std::fprintf(stderr, "vesk-live: %s\n", error.c_str());
    // The modules go while their context is still current.
    chain.stop();
    inputTexture.release();
    presenter.stop();
    // imguiStarted keeps Dear ImGui from being shut down when openWindow failed before starting
    // it.
    if (imguiStarted) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
        imguiStarted = false;
    }
    glfwDestroyWindow(window);
    window = nullptr;
    glfwTerminate();
}

bool LiveApp::readSettings(const std::string& path, const std::vector<std::string>& params, std::string& error)
{
    // As vesk-render reads them: a file of one module's names, or one object
    // per module for a chain, then --param; each setting finds its module.
    std::vector<render::ChainSetting> settings;
    if (!path.empty()) {
        std::vector<render::ScopedSetting> read;
        if (!render::readChainSettingsFile(path, read, error))
            return false;
        for (const render::ScopedSetting& one : read)
            settings.push_back({one.module, one.text, "settings file " + path});
    }
    for (const std::string& text : params)
        settings.push_back({std::string(), text, "--param"});
    return render::applyChainSettings(chain, settings, error);
}

void LiveApp::saveSettings(const std::string& path)
{
    const std::string text = render::chainSettingsText(chain);
    std::string error;
    {
        // The text goes to the partial name first. completeFile is called only after the stream
        // reports the write succeeded.
        std::ofstream file(render::partialName(path));
        if (!(file << text)) {
            render::discardPartial(path);
            note("cannot write the settings file " + path, true);
            return;
        }
    }
    if (!render::completeFile(path, error)) {
        render::discardPartial(path);
        note(error, true);
        return;
    }
    note("saved the settings to " + path, false);
}

void LiveApp::loadSettings(const std::string& path)
{
    std::string error;
    if (readSettings(path, {}, error))
        note("loaded " + path, false);
    else
        note("cannot load the settings " + path + ": " + error, true);
}

void LiveApp::choosePreviewSize(bool force)
{
    if (fixedSize)
        return;
    // The performer has no size of its own, so it gets 16:9 at previewLines rows. Other inputs
    // keep their aspect and are never made taller than their own height.
    const bool performer = options.input.empty() || inputDescription == "the built-in performer";
    const double aspect = !performer && sourceWidth > 0 && sourceHeight > 0
                              ? static_cast<double>(sourceWidth) / sourceHeight
                              : 16.0 / 9.0;
    // A 1920x1080 video with previewLines 360 gives h 360 and aspect 1.778, so 640x360. A 320x240
    // still gives h 240 and 320x240.
    const int h = std::min(previewLines, performer ? previewLines : std::max(2, sourceHeight));
    applyPreviewSize(even(h * aspect), even(h), force);
}

void LiveApp::applyPreviewSize(int width, int height, bool force)
{
    width = std::clamp(width, 2, render::kMaxSize);
    height = std::clamp(height, 2, render::kMaxSize);
    // The feed always gets the size. The chain is resized only on a real change or when forced.
    feed.setSize(width, height);
    if (width == previewWidth && height == previewHeight && !force)
        return;
    previewWidth = width;
    previewHeight = height;
    chain.resize(width, height);
}

hostkit::RGBAImage LiveApp::viewPicture() const
{
    const hostkit::RGBAImage& input = inputFrame.image;
    // Walks the chain up to `only` (all of it when null), keeping the last module that has an
    // output. With none, the input itself stands in.
    auto outputOf = [&](const ChainModule* only) {
        const hostkit::OutputFramebuffer* made = nullptr;
        for (const auto& entry : chain.modules()) {
            const hostkit::OutputFramebuffer* out = chain.outputOf(*entry);
            if (out)
                made = out;
            if (entry.get() == only)
                break;
        }
        return made ? made->read() : input;
    };
    auto fit = [](const hostkit::RGBAImage& picture, int w, int h) {
        return picture.width == w && picture.height == h ? picture : render::resized(picture, w, h);
    };
    switch (view) {
    case ViewInput: return input;
    case ViewSideBySide: {
        const hostkit::RGBAImage out = outputOf(nullptr);
        // An empty output is returned as it is. Otherwise the input is fitted to the output's size
        // and the two are placed side by side.
        return out.empty() ? out : render::sideBySide(fit(input, out.width, out.height), out);
    }
    case ViewOutput: return outputOf(nullptr);
    default: {
        // Views from ViewFirstModule on pick a module by index. An index past the chain shows the
        // whole chain's output.
        const size_t index = static_cast<size_t>(view - ViewFirstModule);
        return outputOf(index < chain.modules().size() ? chain.modules()[index].get() : nullptr);
    }
    }
}

void LiveApp::snapshot()
{
    std::string error;
    const std::string name = writeSnapshot(viewPicture(), options.captureFolder, error);
    if (name.empty()) {
        note("snapshot failed: " + error, true);
        return;
    }
    lastCapture = name;
    note("snapshot " + name, false);
}

void LiveApp::toggleRecording()
{
    std::string error;
    if (recorder.recording()) {
        const std::string name = recorder.stop(error);
        if (name.empty())
            note(error, true);
        else {
            lastCapture = name;
            note("recorded " + name, false);
        }
        return;
    }
    const hostkit::RGBAImage picture = viewPicture();
    // A lock-step run records at its own frame rate; live pictures are recorded at 30 a second.
    const double rate = options.frames > 0 ? options.fps : 30.0;
    render::Background background;
    // A parse failure is not checked here, since run has already rejected a background that does
    // not parse.
    render::parseBackground(options.background, background, error);
    if (!recorder.start(options.captureFolder, "." + options.recordFormat, picture.width, picture.height, rate,
                        background, error))
        note("cannot record: " + error, true);
    else
        note("recording", false);
}

void LiveApp::writeWindowScreenshot(const std::string& path)
{
    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    if (width <= 0 || height <= 0) {
        note("no window picture to write to " + path, true);
        return;
    }
    hostkit::RGBAImage picture(width, height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // Alignment 1 matches the image's tightly packed RGBA rows.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, picture.pixels.data());
    // Every pixel's alpha is set to 255, so the PNG shows the window as drawn.
    for (size_t i = 3; i < picture.pixels.size(); i += 4)
        picture.pixels[i] = 255;
    std::string error;
    if (!testinput::writePng(render::partialName(path), width, height, picture.pixels.data(), error) ||
        !render::completeFile(path, error)) {
        render::discardPartial(path);
        note("cannot write the screenshot: " + error, true);
    }
}

void LiveApp::drawPicture(int left, int bottom, int width, int height)
{
    const ffgl::TextureDescriptor input = inputTexture.descriptor();
    switch (view) {
    case ViewInput: presenter.draw(input, left, bottom, width, height, backdrop); break;
    case ViewSideBySide:
        // An odd width gives the extra column to the right half: 641 splits into 320 and 321.
        presenter.draw(input, left, bottom, width / 2, height, backdrop);
        presenter.draw(shown, left + width / 2, bottom, width - width / 2, height, backdrop);
        break;
    case ViewOutput: presenter.draw(shown, left, bottom, width, height, backdrop); break;
    default: {
        const size_t index = static_cast<size_t>(view - ViewFirstModule);
        ffgl::TextureDescriptor picture = input;
        // Follows viewPicture's outputOf on textures: it draws the last output up to the chosen
        // module, or the input when there is none.
        for (size_t i = 0; i < chain.modules().size() && i <= index; ++i)
            if (const hostkit::OutputFramebuffer* out = chain.outputOf(*chain.modules()[i]))
                picture = ffgl::TextureDescriptor{static_cast<ffgl::FFUInt32>(out->width()),
                                                  static_cast<ffgl::FFUInt32>(out->height()),
                                                  static_cast<ffgl::FFUInt32>(out->width()),
                                                  static_cast<ffgl::FFUInt32>(out->height()), out->texture()};
        presenter.draw(picture, left, bottom, width, height, backdrop);
    }
    }
}

void LiveApp::frame()
{
    glfwPollEvents();
    if (signalled || glfwWindowShouldClose(window))
        quit = true;
    while (!pending.empty()) {
        const Action action = pending.front();
        pending.pop_front();
        switch (action) {
        case Action::Pause:
            paused = !paused;
            feed.setPaused(paused);
            break;
        case Action::Fullscreen:
        case Action::LeaveFullscreen: {
            // Escape only leaves fullscreen; F switches either way.
            if (action == Action::LeaveFullscreen && !fullscreen)
                break;
            if (!fullscreen) {
                GLFWmonitor* monitor = glfwGetPrimaryMonitor();
                const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
                // With no primary monitor or video mode, the request is dropped.
                if (!mode)
                    break;
                // The windowed position and size are kept, to be restored on leaving fullscreen.
                glfwGetWindowPos(window, &windowedRect[0], &windowedRect[1]);
                glfwGetWindowSize(window, &windowedRect[2], &windowedRect[3]);
                glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
                fullscreen = true;
            } else {
                glfwSetWindowMonitor(window, nullptr, windowedRect[0], windowedRect[1], windowedRect[2],
                                     windowedRect[3], 0);
                fullscreen = false;
            }
            break;
        }
        case Action::Snapshot: snapshot(); break;
        case Action::Record: toggleRecording(); break;
        case Action::TogglePanel: panelShown = !panelShown; break;
        case Action::CycleView: {
            // Views cycle through the fixed ones, plus one per module only when the chain has more
            // than one module.
            const int views = ViewFirstModule + (chain.modules().size() > 1 ? static_cast<int>(chain.modules().size()) : 0);
            view = (view + 1) % views;
            break;
        }
        case Action::Quit: quit = true; break;
        }
    }
    const bool lockStep = options.frames > 0;
    const double started = platform::monotonicSeconds();

    // The input: the newest picture, or in lock step the one of this frame.
    bool fresh = false;
    if (lockStep) {
        std::string error;
        // The clip time of frame N is N / fps: frame 48 at 24 fps asks for 2 s. A failure ends the
        // run with exit code 1.
        fresh = feed.frameAt(frameIndex / options.fps, inputFrame, error);
        if (!fresh) {
            note(error, true);
            exitCode = 1;
            quit = true;
            return;
        }
    } else {
        fresh = feed.takeNewest(inputFrame);
    }
    // Feed messages, such as failed opens or decode errors, are noted as errors. note ignores an
    // empty one.
    note(feed.takeMessage(), true);
    if (fresh) {
        const std::string description = feed.description();
        // A new input or a changed source size chooses the preview size again.
        if (description != inputDescription || feed.sourceWidth() != sourceWidth ||
            feed.sourceHeight() != sourceHeight) {
            inputDescription = description;
            sourceWidth = feed.sourceWidth();
            sourceHeight = feed.sourceHeight();
            choosePreviewSize();
        }
        std::string error;
        // The texture is replaced, not refilled, for each fresh picture.
        inputTexture.release();
        if (!inputTexture.upload(inputFrame.image, error))
            note(error, true);
    }

    // Paused, the picture holds still; after a change in the panel the
    // modules run on the held input for a moment, so an effect that eases
    // towards a new value settles where a person can see it.
    if (chain.takeChanged())
        settleUntil = started + kSettleSeconds;
    const bool settling = paused && started < settleUntil;
    // Lock step advances exactly 1/fps. Live, it advances by the time since the last frame's
    // start, capped at 0.25 s, or by 0 while paused and not settling.
    const double frameSeconds = lockStep ? 1.0 / options.fps
                                         : (paused && !settling ? 0.0 : std::clamp(started - lastFrameEnd, 0.0, 0.25));
    // Keys over time follow the host time this frame is sent with, which
    // Host::frame advances after the frame, as vesk-render's clip time.
    const double frameClip = clipSeconds;
    clipSeconds += frameSeconds;
    // Failures are compared before and after processing, so each new one is noted once.
    std::vector<std::string> failuresBefore;
    for (const auto& entry : chain.modules())
        failuresBefore.push_back(entry->failure);
    // While paused, the chain runs only on a fresh picture or while settling, so the shown output
    // holds.
    if (inputTexture.valid() && (!paused || fresh || settling))
        shown = chain.process(inputTexture.descriptor(), frameClip, frameSeconds);
    for (size_t i = 0; i < chain.modules().size(); ++i)
        if (chain.modules()[i]->failure != failuresBefore[i])
            note(chain.modules()[i]->name + ": " + chain.modules()[i]->failure, true);
    for (const std::string& line : moduleLog())
        note("module log: " + line, false);
    clearModuleLog();

    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    presenter.clear(width, height);
    // The panel takes at most half the window's width.
    const int panel = panelShown ? std::min(kPanelWidth, width / 2) : 0;
    drawPicture(panel, 0, width - panel, height);

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    if (panelShown)
        drawPanel();
    drawOverlay(static_cast<float>(panel), 0.0f, static_cast<float>(width - panel));
    ImGui::Render();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());

    // With recordAll, recording starts on the first frame, after that frame is drawn.
    if (options.recordAll && frameIndex == 0 && !recorder.recording())
        toggleRecording();
    if (recorder.recording()) {
        // Lock step stamps each recorded picture with its clip time; live, with the monotonic
        // start of the frame.
        recorder.add(viewPicture(), lockStep ? frameClip : started);
        note(recorder.takeFailure(), true);
    }
    // On the last lock-step frame, the end-of-run snapshot, the recording stop and the screenshot
    // happen before quitting. A live quit still writes the screenshot.
    const bool last = lockStep && frameIndex + 1 >= options.frames;
    if (last) {
        if (options.snapshotAtEnd)
            snapshot();
        if (options.recordAll && recorder.recording())
            toggleRecording();
        if (!options.screenshot.empty())
            writeWindowScreenshot(options.screenshot);
        quit = true;
    } else if (quit && !options.screenshot.empty()) {
        writeWindowScreenshot(options.screenshot);
    }
    glfwSwapBuffers(window);
    const double ended = platform::monotonicSeconds();
    times.add(ended, (ended - started) * 1000.0);
    // The first frames compile the modules' shaders; the figure leaves them out.
    if (frameIndex >= kWarmUpFrames) {
        measuredSeconds += ended - started;
        ++measuredFrames;
    }
    // lastFrameEnd holds this frame's start, so the next frame's duration runs from start to
    // start.
    lastFrameEnd = started;
    ++frameIndex;
}

int LiveApp::run()
{
    std::string error;
    render::Background background;
    if (!render::parseBackground(options.background, background, error)) {
        std::fprintf(stderr, "vesk-live: %s\n", error.c_str());
        return 2;
    }
    backdrop.checker = background.checker;
    backdrop.colour[0] = background.r / 255.0f;
    backdrop.colour[1] = background.g / 255.0f;
    backdrop.colour[2] = background.b / 255.0f;
    backgroundChoice = background.checker ? 0 : 4;
    render::quietFFmpegLog();

    // Before the modules load: Vesk Goo reads FX_PASS_TIMES as it loads.
    stageReport.start();
    for (const std::string& path : options.modules) {
        ChainModule& entry = chain.add(path);
        if (!entry.failure.empty())
            note(entry.name + ": " + entry.failure, true);
    }
    if (!readSettings(options.settingsPath, options.params, error)) {
        std::fprintf(stderr, "vesk-live: %s\n", error.c_str());
        return 2;
    }
    if (!options.settingsPath.empty())
        settingsPath = options.settingsPath;

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    if (!openWindow(error)) {
        std::fprintf(stderr, "vesk-live: %s\n", error.c_str());
        closeWindow();
        return 1;
    }
    // An input starting with "camera" selects the camera choice, and anything other than
    // "performer" counts as a file.
    inputKind = options.input == "performer" ? 0 : (options.input.rfind("camera", 0) == 0 ? 2 : 1);
    if (inputKind == 1)
        filePath = options.input;
    feed.setSize(previewWidth, previewHeight);
    paused = options.startPaused;
    feed.setPaused(paused);
    // The first open waits, so a bad input ends the run with code 2 before any frame.
    if (!feed.open(options.input, true, error)) {
        std::fprintf(stderr, "vesk-live: %s\n", error.c_str());
        closeWindow();
        return 2;
    }
    inputDescription = feed.description();
    sourceWidth = feed.sourceWidth();
    sourceHeight = feed.sourceHeight();
    if (fixedSize)
        applyPreviewSize(previewWidth, previewHeight, true);
    else
        choosePreviewSize(true);
    // The chain starts only once the preview size is known.
    chain.start(previewWidth, previewHeight);
    for (const auto& entry : chain.modules())
        if (!entry->failure.empty() && entry->loaded())
            note(entry->name + ": " + entry->failure, true);

    lastFrameEnd = platform::monotonicSeconds();
    while (!quit)
        frame();
    if (!options.saveSettingsPath.empty())
        saveSettings(options.saveSettingsPath);
    bool anyFailed = false;
    for (const auto& entry : chain.modules())
        anyFailed = anyFailed || !entry->failure.empty();
    closeWindow();
    stageReport.stop();
    if (options.frames > 0 && measuredFrames > 0)
        std::printf("vesk-live: %ld frames at %dx%d, %.1f ms a frame (%.1f fps) after the first %d\n",
                    frameIndex, previewWidth, previewHeight, measuredSeconds * 1000.0 / measuredFrames,
                    measuredFrames / measuredSeconds, kWarmUpFrames);
    // In lock step, any module failure makes the exit code 1 unless something else already set it.
    if (exitCode == 0 && options.frames > 0 && anyFailed)
        exitCode = 1;
    return exitCode;
}

} // namespace live
