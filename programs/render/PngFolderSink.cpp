/*
 * Writes each rendered frame as a numbered PNG into a staging folder inside the output folder,
 * keeps a sampled set of frames in memory for a contact sheet, and swaps the staged files into the
 * output folder only in finish. open has to succeed first: it creates the output and staging
 * folders and checks that a file can be written there. write names files by the running count
 * `written`; finish writes the sheet, deletes the earlier run's frame files, then renames every
 * staged name into place. abort deletes the staging folder, but only between a successful open and
 * finish.
 */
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

// Whether `name` is a file a folder output holds: frame_NNNN.png (four
// digits or more) or the contact sheet.
bool isOutputFrameName(const std::string& name)
{
    if (name == "contact_sheet.png")
        return true;
    // The shortest accepted name is the prefix, four characters and the suffix, so frame_12.png
    // fails on length before the digit test, while frame_00012.png passes.
    const std::string prefix = "frame_", suffix = ".png";
    if (name.size() < prefix.size() + 4 + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // The middle must be all digits, so a user's frame_abcd.png is not treated as an output file
    // and survives the cleanup in finish.
    return digits.find_first_not_of("0123456789") == std::string::npos;
}

// frame_0000.png ... and contact_sheet.png (a few frames spread over the
// clip, side by side). The run writes them into a hidden folder inside the
// output folder and moves them in only when the clip is complete, after
// removing the frames of an earlier run: the folder holds exactly one run's
// frames, and an interrupted run leaves the earlier one as it was.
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
        // Left by a run that was killed outright.
        fs::remove_all(staging(), code);
        fs::create_directory(staging(), code);
        // The probe proves a file can actually be created in the staging folder; `code` here holds
        // the result of create_directory.
        const std::string probe = (fs::path(staging()) / ".vesk-render-probe").string();
        if (code || !std::ofstream(probe)) {
            error = "cannot write into the output folder " + folder;
            fs::remove_all(staging(), code);
            return false;
        }
        fs::remove(probe, code);
        opened = true;
        return true;
    }

    bool write(const hostkit::RGBAImage& frame, std::string& error) override
    {
        char name[32];
        // %04d pads to at least four digits; frame 12345 gets five, which isOutputFrameName still
        // accepts.
        std::snprintf(name, sizeof name, "frame_%04d.png", written);
        if (!testinput::writePng((fs::path(staging()) / name).string(), frame.width, frame.height, frame.pixels.data(),
                                 error, testinput::PngAlpha::Unpremultiply))
            return false;
        names.push_back(name);
        const int columns = settings.sheetColumns;
        // Sheet frames are spread over the expected length: 240 expected frames and 4 columns give
        // every = 240 / 8 = 30, so frames 0, 30, ..., 210 fill the eight slots. With fewer
        // expected frames than slots, every is 1 and the first frames are taken.
        const int every = std::max(1, settings.expectedFrames / (columns * 2));
        if (written % every == 0 && static_cast<int>(sheetFrames.size()) < columns * 2)
            sheetFrames.push_back(frame.pixels);
        ++written;
        return true;
    }

    bool finish(std::string& error) override
    {
        if (!sheetFrames.empty()) {
            // Thumbnails are at most 480 pixels wide: a 1920-wide render gives scale 0.25, and a
            // render 480 or narrower keeps scale 1.
            const float scale = std::min(1.0f, 480.0f / static_cast<float>(settings.width));
            const testinput::RgbaImage sheet =
                testinput::makeContactSheet(sheetFrames, settings.width, settings.height, settings.sheetColumns, scale);
            if (!testinput::writePng((fs::path(staging()) / "contact_sheet.png").string(), sheet, error))
                return false;
            names.push_back("contact_sheet.png");
        }
        std::error_code code;
        std::vector<fs::path> stale;
        // A listing error ends the scan early; only the files found before it are removed.
        for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
            const std::string name = it->path().filename().string();
            const std::string partial = ".partial";
            const bool isPartial = name.size() > partial.size() &&
                                   name.compare(name.size() - partial.size(), partial.size(), partial) == 0;
            // A trailing .partial is stripped before the name test, so frame_0003.png.partial is
            // removed as well.
            if (isOutputFrameName(isPartial ? name.substr(0, name.size() - partial.size()) : name))
                stale.push_back(it->path());
        }
        // Old files go before the new ones move in, so a longer earlier run cannot leave frames
        // past this run's last one.
        for (const fs::path& path : stale)
            fs::remove(path, code);
        for (const std::string& name : names) {
            // On a failed rename the function returns with the staging folder and every file not
            // yet moved left in place.
            fs::rename(fs::path(staging()) / name, fs::path(folder) / name, code);
            if (code) {
                error = "cannot move " + name + " into " + folder + ": " + code.message();
                return false;
            }
        }
        fs::remove_all(staging(), code);
        // Cleared so that a later abort leaves the finished output alone.
        opened = false;
        return true;
    }

    void abort() override
    {
        // Nothing is staged unless open succeeded, and finish already removed the staging folder.
        if (!opened)
            return;
        std::error_code code;
        fs::remove_all(staging(), code);
        if (code)
            std::fprintf(stderr, "vesk-render: could not remove the incomplete frames in %s: %s\n", staging().c_str(),
                         code.message().c_str());
        opened = false;
    }

private:
    std::string staging() const { return (fs::path(folder) / kStagingName).string(); }

    std::string folder;
    SinkSettings settings;
    bool opened = false;
    int written = 0;
    std::vector<std::string> names;
    std::vector<std::vector<uint8_t>> sheetFrames;
};

} // namespace

std::unique_ptr<FrameSink> makePngFolderSink(const std::string& folder, const SinkSettings& settings)
{
    return std::make_unique<PngFolderSink>(folder, settings);
}

} // namespace render
