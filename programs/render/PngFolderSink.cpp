#include "programs/render/FrameSink.h"

#include "testinput/ContactSheet.h"
#include "testinput/ImageIO.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace render {

namespace fs = std::filesystem;

namespace {

// frame_0000.png ... in the folder, and contact_sheet.png once the clip is
// done: a few frames spread over the clip, side by side.
class PngFolderSink : public FrameSink {
public:
    PngFolderSink(std::string where, const SinkSettings& s) : folder(std::move(where)), settings(s) {}

    std::string describe() const override { return folder; }

    bool open(std::string& error) override
    {
        std::error_code code;
        fs::create_directories(folder, code);
        if (code || !fs::is_directory(folder)) {
            error = "cannot create the output folder " + folder + (code ? ": " + code.message() : std::string());
            return false;
        }
        const std::string probe = (fs::path(folder) / ".vesk-render-probe").string();
        if (!std::ofstream(probe)) {
            error = "cannot write into the output folder " + folder;
            return false;
        }
        fs::remove(probe, code);
        // A contact sheet from an earlier run would claim this run finished.
        fs::remove(sheetPath(), code);
        return true;
    }

    bool write(const hostkit::RGBAImage& frame, std::string& error) override
    {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%04d.png", written);
        current = (fs::path(folder) / name).string();
        if (!testinput::writePng(partialName(current), frame.width, frame.height, frame.pixels.data(), error,
                                 testinput::PngAlpha::Unpremultiply) ||
            !completeFile(current, error))
            return false;
        current.clear();
        const int columns = settings.sheetColumns;
        const int every = std::max(1, settings.expectedFrames / (columns * 2));
        if (written % every == 0 && static_cast<int>(sheetFrames.size()) < columns * 2)
            sheetFrames.push_back(frame.pixels);
        ++written;
        return true;
    }

    bool finish(std::string& error) override
    {
        if (sheetFrames.empty())
            return true;
        const float scale = std::min(1.0f, 480.0f / static_cast<float>(settings.width));
        const testinput::RgbaImage sheet =
            testinput::makeContactSheet(sheetFrames, settings.width, settings.height, settings.sheetColumns, scale);
        return testinput::writePng(partialName(sheetPath()), sheet, error) && completeFile(sheetPath(), error);
    }

    void abort() override
    {
        if (!current.empty())
            discardPartial(current);
        discardPartial(sheetPath());
    }

private:
    std::string sheetPath() const { return (fs::path(folder) / "contact_sheet.png").string(); }

    std::string folder;
    SinkSettings settings;
    std::string current;
    int written = 0;
    std::vector<std::vector<uint8_t>> sheetFrames;
};

} // namespace

std::unique_ptr<FrameSink> makePngFolderSink(const std::string& folder, const SinkSettings& settings)
{
    return std::make_unique<PngFolderSink>(folder, settings);
}

} // namespace render
