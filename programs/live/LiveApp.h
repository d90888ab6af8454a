#pragma once
// vesk-live's window: GLFW with an OpenGL 4.1 core context, the chain of
// modules, the input feed, the picture, the Dear ImGui panel and captures.

#include "programs/live/FrameTimes.h"
#include "programs/live/InputFeed.h"
#include "programs/live/ModuleChain.h"
#include "programs/live/Presenter.h"
#include "programs/live/Recorder.h"
#include "programs/live/StageReport.h"
#include "programs/live/CameraSource.h"
#include "programs/kit/InputTexture.h"

#include <deque>
#include <string>
#include <vector>

struct GLFWwindow;

namespace live {

struct LiveOptions {
    std::vector<std::string> modules; // chain order
    std::string input = "performer";
    int width = 0;  // preview size; 0: from the input's aspect at `previewHeight`
    int height = 0;
    int previewHeight = 360;
    std::vector<std::string> params; // [MODULE:]NAME=VALUE, as vesk-render takes them
    std::string settingsPath;        // a settings file as vesk-render reads it
    std::string saveSettingsPath;    // every module's values at the end, as the panel's Save writes them
    std::string view = "output";
    std::string background = "checker";
    int frames = 0;                  // > 0: non-interactive, this many frames then exit
    std::string screenshot;          // the window as a PNG at the end
    double fps = 24.0;               // frame rate of the non-interactive mode
    double bpm = 120.0;
    std::string captureFolder = ".";
    std::string recordFormat = "mp4";
    int windowWidth = 1280;
    int windowHeight = 720;
    bool hidePanel = false;
    bool startPaused = false;
    bool fullscreen = false;
    bool snapshotAtEnd = false;      // S once after the last frame (non-interactive)
    bool recordAll = false;          // R from the first frame to the last (non-interactive)
};

class LiveApp {
public:
    explicit LiveApp(LiveOptions options);
    ~LiveApp();
    // The window's whole life; the exit code (0, 1 failure, 2 bad input).
    int run();

    // Keys, drops and the panel's buttons come here.
    enum class Action { Pause, Fullscreen, LeaveFullscreen, Snapshot, Record, TogglePanel, CycleView, Quit };
    void act(Action action);
    void dropped(const std::string& path);

private:
    friend struct PanelAccess;
    enum View : int { ViewOutput = 0, ViewSideBySide = 1, ViewInput = 2, ViewFirstModule = 3 };

    bool openWindow(std::string& error);
    void closeWindow();
    void frame();
    void drawPicture(int left, int bottom, int width, int height);
    void drawPanel();
    void drawOverlay(float pictureLeft, float pictureTop, float pictureWidth);
    void note(const std::string& text, bool isError);
    void openInput(const std::string& input, bool wait);
    void choosePreviewSize(bool force = false);
    void applyPreviewSize(int width, int height, bool force = false);
    // What S and R capture: the current view's picture at the preview size.
    hostkit::RGBAImage viewPicture() const;
    void snapshot();
    void toggleRecording();
    bool readSettings(const std::string& path, const std::vector<std::string>& params, std::string& error);
    void saveSettings(const std::string& path);
    void loadSettings(const std::string& path);
    void writeWindowScreenshot(const std::string& path);

    LiveOptions options;
    GLFWwindow* window = nullptr;
    bool imguiStarted = false;
    ModuleChain chain;
    InputFeed feed;
    Presenter presenter;
    Recorder recorder;
    hostkit::InputTexture inputTexture;
    InputFeed::Frame inputFrame;
    ffgl::TextureDescriptor shown{};
    FrameTimes times;
    StageReport stageReport;
    Backdrop backdrop;

    std::deque<Action> pending;
    bool paused = false;
    bool panelShown = true;
    bool fullscreen = false;
    int windowedRect[4] = {0, 0, 1280, 720};
    int view = ViewOutput;
    int previewWidth = 640;
    int previewHeight = 360;
    int previewLines = 360; // the panel's choice; the width follows the input's aspect
    bool fixedSize = false;
    double clipSeconds = 0.0;
    double lastFrameEnd = 0.0;
    double settleUntil = 0.0;
    double measuredSeconds = 0.0;
    long measuredFrames = 0;
    long frameIndex = 0;
    bool quit = false;
    int exitCode = 0;
    std::string inputDescription;
    int sourceWidth = 0;
    int sourceHeight = 0;

    // Panel state.
    int inputKind = 0; // performer, file, camera
    std::string filePath;
    std::vector<CameraDevice> cameras;
    std::string cameraNote;
    int cameraChoice = 0;
    std::string settingsPath = "vesk-live-settings.json";
    int backgroundChoice = 0;
    std::string lastCapture;
    struct Message {
        std::string text;
        bool error;
    };
    std::deque<Message> messages;
    bool messagesAdded = false;
};

} // namespace live
