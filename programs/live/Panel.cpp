// The panel: figures, input, view, one section per module in chain order
// (built from the module's own parameter table), settings and captures.

#include "programs/live/LiveApp.h"

#include "programs/render/OutputTarget.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace live {

namespace {

// Text colours for the panel: errors in red, warnings and notices such as the "keys" marker in
// amber, and figures and hints in grey.
const ImVec4 kErrorColour(1.0f, 0.42f, 0.38f, 1.0f);
const ImVec4 kWarningColour(1.0f, 0.8f, 0.35f, 1.0f);
const ImVec4 kQuietColour(0.65f, 0.65f, 0.65f, 1.0f);

// Slider captions are printf formats; a module's display text is not.
std::string asFormat(const std::string& text)
{
    // Every '%' is doubled so that printf prints the module's text unchanged, for example "50%"
    // becomes "50%%" and shows as "50%". With no conversion left, the slider shows the module's
    // text in place of its own number.
    std::string format;
    for (char c : text) {
        format += c;
        if (c == '%')
            format += '%';
    }
    return format;
}

// Line counts offered by the "Preview size" combo; the width then follows the input's aspect.
const int kHeights[] = {144, 180, 270, 360, 540, 720, 1080};

// An option parameter named like this picks what the module draws.
bool offersViews(const std::string& name)
{
    // Lower-cases the name so the match ignores case; any name containing "view" or "show" counts,
    // so "Show matte" and "Preview" both match.
    std::string lower;
    for (char c : name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("view") != std::string::npos || lower.find("show") != std::string::npos;
}

} // namespace

void LiveApp::drawPanel()
{
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    // The panel sits at the top left, as tall as the display and 410 pixels wide, or half the
    // display's width when that is narrower.
    ImGui::SetNextWindowSize(ImVec2(std::min(410.0f, io.DisplaySize.x / 2), io.DisplaySize.y));
    ImGui::Begin("vesk-live", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings);

    // Figures.
    const std::vector<float>& ms = times.milliseconds();
    char caption[96];
    std::snprintf(caption, sizeof caption, "%.1f fps  %.1f ms", times.framesPerSecond(), times.lastMilliseconds());
    // The plot's top is the slowest frame in the history, or 1 ms when there is none. It is then
    // scaled by 1.1 and raised by 1 ms, so a 20 ms peak gives a 23 ms ceiling and a flat zero
    // history still has a nonzero range.
    const float top = ms.empty() ? 1.0f : *std::max_element(ms.begin(), ms.end());
    ImGui::PlotLines("##ms", ms.data(), static_cast<int>(ms.size()), 0, caption, 0.0f, top * 1.1f + 1.0f,
                     ImVec2(ImGui::GetContentRegionAvail().x, 56.0f));
    ImGui::TextColored(kQuietColour, "%dx%d  %s%s", previewWidth, previewHeight, inputDescription.c_str(),
                       paused ? "  (paused)" : "");
    // The module's own stage report, when FX_PASS_TIMES turned it on.
    for (const auto& [kind, figures] : stageReport.latest()) {
        // Each kind of report gets a caption, then its figures in rows of four.
        ImGui::TextColored(kQuietColour, "%s ms (average of 30 frames)", kind.c_str());
        std::string row;
        for (size_t i = 0; i < figures.size(); ++i) {
            char cell[48];
            std::snprintf(cell, sizeof cell, "%s %.2f", figures[i].first.c_str(), figures[i].second);
            row += (row.empty() ? "" : "  ") + std::string(cell);
            // Flushes a row after every fourth figure and after the last one, so six figures give
            // one row of four and one of two.
            if (i % 4 == 3 || i + 1 == figures.size()) {
                ImGui::TextUnformatted(row.c_str());
                row.clear();
            }
        }
    }
    // Messages in a box of fixed height, newest at the bottom, so the panel
    // below does not jump when one arrives.
    ImGui::BeginChild("messages", ImVec2(0, ImGui::GetTextLineHeightWithSpacing() * 3.2f), false);
    // Wrap position 0 wraps each message at the child box's right edge, not at one long line.
    for (const Message& m : messages) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextColored(m.error ? kErrorColour : kQuietColour, "%s", m.text.c_str());
        ImGui::PopTextWrapPos();
    }
    // Scrolls to the bottom only in the frame after a message arrives, so a user who scrolled up
    // to read older ones is not pulled back every frame.
    if (messagesAdded) {
        ImGui::SetScrollHereY(1.0f);
        messagesAdded = false;
    }
    ImGui::EndChild();

    // Input.
    if (ImGui::CollapsingHeader("Input", ImGuiTreeNodeFlags_DefaultOpen)) {
        // The radio buttons only choose which controls appear below; nothing opens until that
        // kind's button is pressed.
        ImGui::RadioButton("Performer", &inputKind, 0);
        ImGui::SameLine();
        ImGui::RadioButton("File", &inputKind, 1);
        ImGui::SameLine();
        ImGui::RadioButton("Camera", &inputKind, 2);
        if (inputKind == 0 && ImGui::Button("Play the performer"))
            openInput("performer", false);
        if (inputKind == 1) {
            ImGui::InputText("##file", &filePath);
            ImGui::SameLine();
            // An empty path is ignored, not passed to openInput.
            if (ImGui::Button("Open") && !filePath.empty())
                openInput(filePath, false);
            ImGui::TextColored(kQuietColour, "video, PNG sequence or still; or drop a file on the window");
        }
        if (inputKind == 2) {
            if (ImGui::Button("Find cameras")) {
                cameraNote.clear();
                // Each search replaces the list and its note and resets the choice to the first
                // camera.
                cameras = listCameras(cameraNote);
                cameraChoice = 0;
            }
            if (!cameraNote.empty())
                ImGui::TextColored(kWarningColour, "%s", cameraNote.c_str());
            if (!cameras.empty()) {
                // Keeps the choice inside the current list before it is used as an index.
                cameraChoice = std::clamp(cameraChoice, 0, static_cast<int>(cameras.size()) - 1);
                const CameraDevice& chosen = cameras[static_cast<size_t>(cameraChoice)];
                if (ImGui::BeginCombo("##camera", (chosen.path + "  " + chosen.description).c_str())) {
                    for (size_t i = 0; i < cameras.size(); ++i)
                        if (ImGui::Selectable((cameras[i].path + "  " + cameras[i].description).c_str(),
                                              static_cast<int>(i) == cameraChoice))
                            cameraChoice = static_cast<int>(i);
                    ImGui::EndCombo();
                }
                ImGui::SameLine();
                // Cameras are opened through the same openInput call as files, with the device
                // path after a "camera:" prefix.
                if (ImGui::Button("Open camera"))
                    openInput("camera:" + chosen.path, false);
            }
        }
        // The checkbox writes `paused` directly; the feed is told only when it changes, the same
        // state the space key toggles.
        if (ImGui::Checkbox("Pause (space)", &paused))
            feed.setPaused(paused);

        // Preview size: the module works at this size, so it sets the frame rate.
        char sizeText[32];
        std::snprintf(sizeText, sizeof sizeText, "%d lines", previewHeight);
        if (ImGui::BeginCombo("Preview size", sizeText)) {
            for (int h : kHeights)
                if (ImGui::Selectable((std::to_string(h) + " lines").c_str(), h == previewHeight)) {
                    // A choice from the list clears `fixedSize` and stores the line count;
                    // choosePreviewSize then works out the width from it.
                    fixedSize = false;
                    previewLines = h;
                    choosePreviewSize();
                }
            ImGui::EndCombo();
        }
        const char* backgrounds[] = {"Checker", "Black", "White", "Grey", "Colour"};
        // `greys` is indexed by the choice: Black 0, White 1, Grey 0.5. Entry 0 is unused because
        // Checker draws no flat colour. Colour keeps whatever is in `backdrop.colour` and shows an
        // editor for it.
        if (ImGui::Combo("Background", &backgroundChoice, backgrounds, 5)) {
            const float greys[] = {0.0f, 0.0f, 1.0f, 0.5f};
            backdrop.checker = backgroundChoice == 0;
            if (backgroundChoice >= 1 && backgroundChoice <= 3)
                std::fill(backdrop.colour, backdrop.colour + 3, greys[backgroundChoice]);
        }
        if (backgroundChoice == 4)
            ImGui::ColorEdit3("##colour", backdrop.colour);
    }

    // View: the host's own, then the views modules offer as an option
    // parameter of theirs ("View", "Show"), such as a keyer's matte.
    std::vector<std::string> views{"Output", "Input | output", "Input"};
    // "After" views are only listed for a chain of two or more modules. They follow the host's
    // three views, so index 3 is ViewFirstModule, the picture after the first module.
    if (chain.modules().size() > 1)
        for (const auto& entry : chain.modules())
            views.push_back("After " + entry->name);
    // `view` can point past the list after the chain shrinks, so it is clamped before it indexes
    // `views`.
    view = std::clamp(view, 0, static_cast<int>(views.size()) - 1);
    if (ImGui::BeginCombo("View (V)", views[static_cast<size_t>(view)].c_str())) {
        for (size_t i = 0; i < views.size(); ++i)
            if (ImGui::Selectable(views[i].c_str(), static_cast<int>(i) == view))
                view = static_cast<int>(i);
        // Below the host's views, the same combo lists every label of each module's view-like
        // option parameter.
        for (const auto& owned : chain.modules()) {
            ChainModule& entry = *owned;
            for (size_t i = 0; i < entry.count(); ++i) {
                const render::ParamInfo& p = entry.param(i);
                if (p.kind != render::ParamKind::Option || !offersViews(p.name))
                    continue;
                for (size_t e = 0; e < p.labels.size(); ++e) {
                    const std::string item = entry.name + ": " + p.labels[e];
                    // The stored float is rounded to the nearest label, so 1.6 selects label 2.
                    // Choosing one switches back to the Output view, because the module now draws
                    // that picture as its output.
                    if (ImGui::Selectable(item.c_str(), static_cast<size_t>(entry.values[i] + 0.5f) == e)) {
                        view = ViewOutput;
                        chain.setValue(entry, i, static_cast<float>(e));
                    }
                }
            }
        }
        ImGui::EndCombo();
    }

    // One section per module, in chain order.
    for (size_t m = 0; m < chain.modules().size(); ++m) {
        ChainModule& entry = *chain.modules()[m];
        ImGui::PushID(static_cast<int>(m));
        // "###module" makes ImGui ignore the visible text in the header's ID. Inside PushID(m),
        // its open or closed state belongs to the chain position and survives a change of name.
        const std::string title = std::to_string(m + 1) + ". " + entry.name + "###module";
        if (ImGui::CollapsingHeader(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
            // Turning a module on or off marks the chain as changed.
            if (ImGui::Checkbox("On", &entry.enabled))
                chain.markChanged();
            if (entry.loaded()) {
                ImGui::SameLine();
                if (ImGui::Button("Reset to defaults"))
                    chain.resetDefaults(entry);
            }
            if (!entry.failure.empty()) {
                ImGui::PushTextWrapPos(0.0f);
                ImGui::TextColored(kErrorColour, "%s", entry.failure.c_str());
                ImGui::PopTextWrapPos();
                // Retrying is offered only for a loaded module that reported a failure.
                if (entry.loaded() && ImGui::Button("Try again"))
                    chain.retry(entry);
            }
            if (!entry.warning.empty()) {
                ImGui::PushTextWrapPos(0.0f);
                ImGui::TextColored(kWarningColour, "%s", entry.warning.c_str());
                ImGui::PopTextWrapPos();
            }
            // With no host there is no instance, so display names and display values are not asked
            // for and the parameter names and "%.3f" are used.
            void* instance = entry.host ? entry.host->instance() : nullptr;
            std::string group;
            // Checking `loaded()` in the loop condition means a module that did not load shows no
            // parameters.
            for (size_t i = 0; i < entry.count() && entry.loaded(); ++i) {
                const render::ParamInfo& p = entry.param(i);
                // A module hides what does not apply now (code 45 answers 0).
                if (entry.module.visibility(p.index, instance).raw == 0)
                    continue;
                // A separator, and the group's name if it has one, is drawn whenever the group
                // differs from the previous visible parameter's. Consecutive parameters in one
                // group share a single heading, and leading ungrouped ones get none.
                if (entry.groups[i] != group) {
                    group = entry.groups[i];
                    ImGui::Separator();
                    if (!group.empty())
                        ImGui::TextColored(kQuietColour, "%s", group.c_str());
                }
                std::string label = instance ? entry.module.displayNameText(instance, p.index) : std::string();
                if (label.empty())
                    label = p.name;
                // The hidden "##i" suffix keeps each widget's ID unique and stable even when two
                // parameters show the same label or a display name changes.
                label += "##" + std::to_string(i);
                const ffgl::FFUInt32 type = entry.types[i];
                // The FFGL type is checked before the parameter kind, so event, text and file
                // parameters are never drawn as sliders or combos.
                if (type == ffgl::FF_TYPE_EVENT) {
                    if (ImGui::Button(label.c_str()))
                        chain.fire(entry, i);
                } else if (type == ffgl::FF_TYPE_TEXT || type == ffgl::FF_TYPE_FILE) {
                    std::string text = entry.texts[i];
                    // The edit is applied only when Enter is pressed, not on every keystroke.
                    if (ImGui::InputText(label.c_str(), &text, ImGuiInputTextFlags_EnterReturnsTrue))
                        chain.setText(entry, i, text);
                } else if (p.kind == render::ParamKind::Option) {
                    // Rounded like the view combo; a value outside the labels shows as its number.
                    int choice = static_cast<int>(entry.values[i] + 0.5f);
                    const std::string current = choice >= 0 && choice < static_cast<int>(p.labels.size())
                                                    ? p.labels[static_cast<size_t>(choice)]
                                                    : std::to_string(choice);
                    if (ImGui::BeginCombo(label.c_str(), current.c_str())) {
                        for (size_t e = 0; e < p.labels.size(); ++e)
                            if (ImGui::Selectable(p.labels[e].c_str(), static_cast<int>(e) == choice))
                                chain.setValue(entry, i, static_cast<float>(e));
                        ImGui::EndCombo();
                    }
                } else if (p.kind == render::ParamKind::Boolean) {
                    // Any stored value of 0.5 or more counts as on; a change writes exactly 1 or
                    // 0.
                    bool on = entry.values[i] >= 0.5f;
                    if (ImGui::Checkbox(label.c_str(), &on))
                        chain.setValue(entry, i, on ? 1.0f : 0.0f);
                } else if (p.kind == render::ParamKind::Range) {
                    float value = entry.values[i];
                    // The display text is read up to 64 characters, so a text without a terminator
                    // is still cut off.
                    const char* display = instance ? entry.module.displayValue(instance, p.index).asText() : nullptr;
                    const std::string format =
                        display ? asFormat(std::string(display, strnlen(display, 64))) : std::string("%.3f");
                    if (ImGui::SliderFloat(label.c_str(), &value, p.min, p.max, format.c_str()))
                        chain.setValue(entry, i, value);
                }
                // Marks a parameter that `entry.keyed` holds keys for; hovering the marker shows
                // them in a tooltip.
                if (entry.keyed[i]) {
                    ImGui::SameLine();
                    ImGui::TextColored(kWarningColour, "keys");
                    if (ImGui::IsItemHovered())
                        ImGui::SetTooltip("%s (touch it to hold one value)", entry.keyed[i]->text().c_str());
                }
            }
        }
        ImGui::PopID();
    }

    // Settings: the same JSON vesk-render --settings reads.
    if (ImGui::CollapsingHeader("Settings", ImGuiTreeNodeFlags_DefaultOpen)) {
        ImGui::InputText("File##settings", &settingsPath);
        // Save and Load both use the path in the field above, which starts as
        // "vesk-live-settings.json".
        if (ImGui::Button("Save"))
            saveSettings(settingsPath);
        ImGui::SameLine();
        if (ImGui::Button("Load"))
            loadSettings(settingsPath);
    }

    // Captures.
    if (ImGui::CollapsingHeader("Capture", ImGuiTreeNodeFlags_DefaultOpen)) {
        ImGui::InputText("Folder##capture", &options.captureFolder);
        if (ImGui::Button("Snapshot (S)"))
            act(Action::Snapshot);
        ImGui::SameLine();
        if (ImGui::Button(recorder.recording() ? "Stop recording (R)" : "Record (R)"))
            act(Action::Record);
        ImGui::SameLine();
        const char* formats[] = {"mp4", "webm", "mov"};
        // Finds the combo index of the current format. An unknown format shows as mp4 but stays
        // unchanged until another one is chosen.
        int format = 0;
        for (int i = 0; i < 3; ++i)
            if (options.recordFormat == formats[i])
                format = i;
        ImGui::SetNextItemWidth(80);
        // The format combo is hidden while recording, so a recording keeps the format it started
        // with.
        if (!recorder.recording() && ImGui::Combo("##format", &format, formats, 3))
            options.recordFormat = formats[format];
        if (!lastCapture.empty())
            ImGui::TextColored(kQuietColour, "last: %s", lastCapture.c_str());
    }
    ImGui::TextColored(kQuietColour, "space pause  F full screen  S snapshot  R record  Tab panel  V view");
    ImGui::End();
}

void LiveApp::drawOverlay(float pictureLeft, float pictureTop, float pictureWidth)
{
    // The foreground draw list paints over every ImGui window, so the badge and the failures stay
    // visible over the panel too.
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    const float right = pictureLeft + pictureWidth;
    if (recorder.recording()) {
        const double seconds = recorder.seconds();
        char text[32];
        // Whole seconds as minutes and seconds, for example 125.7 s gives "REC 02:05"; past 99
        // minutes the minutes take more digits.
        std::snprintf(text, sizeof text, "REC %02d:%02d", static_cast<int>(seconds) / 60,
                      static_cast<int>(seconds) % 60);
        const ImVec2 size = ImGui::CalcTextSize(text);
        // The badge's right end sits 10 pixels inside the picture's right edge, leaving room for
        // the red dot to the left of the text.
        const ImVec2 corner(right - size.x - 40.0f, pictureTop + 12.0f);
        draw->AddRectFilled(ImVec2(corner.x - 8, corner.y - 6), ImVec2(right - 10, corner.y + size.y + 6),
                            IM_COL32(0, 0, 0, 170), 6.0f);
        draw->AddCircleFilled(ImVec2(corner.x + 6, corner.y + size.y / 2), 6.0f, IM_COL32(230, 30, 30, 255));
        draw->AddText(ImVec2(corner.x + 18, corner.y), IM_COL32(255, 255, 255, 255), text);
    }
    // A failing module says so over the picture too, panel or not.
    float y = pictureTop + 12.0f;
    for (const auto& entry : chain.modules()) {
        if (entry->failure.empty())
            continue;
        const std::string text = entry->name + ": " + entry->failure;
        // Each failure wraps 40 pixels inside the picture's width, and its box is sized to the
        // wrapped text.
        const ImVec2 size = ImGui::CalcTextSize(text.c_str(), nullptr, false, pictureWidth - 40.0f);
        const ImVec2 at(pictureLeft + 12.0f, y);
        draw->AddRectFilled(ImVec2(at.x - 6, at.y - 4), ImVec2(at.x + size.x + 6, at.y + size.y + 4),
                            IM_COL32(120, 0, 0, 200), 4.0f);
        draw->AddText(nullptr, 0.0f, at, IM_COL32(255, 255, 255, 255), text.c_str(), nullptr, pictureWidth - 40.0f);
        // Failures are stacked downward, each placed 14 pixels below the previous one's wrapped
        // height.
        y += size.y + 14.0f;
    }
    // "PAUSED" is drawn below any failures, at the `y` they left.
    if (paused) {
        const char* text = "PAUSED";
        draw->AddText(ImVec2(pictureLeft + 12.0f, y), IM_COL32(255, 255, 255, 230), text);
    }
}

} // namespace live
