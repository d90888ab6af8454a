/*
 * Opens PNG inputs. A single file becomes a still that returns the same picture at every time. A
 * printf-style pattern or a folder becomes a sequence whose file list is fixed at opening and
 * sorted by frame number. The first file is decoded up front, which makes a bad input fail early
 * and fixes the size that every later frame must match. Each PNG is opened twice: libpng's header
 * reader only answers whether it carries alpha, and readPng decodes the pixels. openSource sits in
 * front and chooses between the performer, these PNG sources and the video source.
 */
#include "programs/render/FrameSource.h"

#include "testinput/ImageIO.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <utility>
#include <vector>

namespace render {

namespace fs = std::filesystem;

namespace {

// PNG stores straight colour. Whether it has an alpha channel (or a
// transparent colour) is in its header.
bool readPicture(const std::string& path, hostkit::RGBAImage& image, bool& withAlpha, std::string& error)
{
    // Only the header is read here, for the alpha flag. If libpng cannot begin the read, withAlpha
    // keeps the caller's value. png_image_free releases what the begin call allocated in either
    // case.
    png_image header;
    std::memset(&header, 0, sizeof header);
    header.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&header, path.c_str()))
        withAlpha = (header.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png_image_free(&header);
    testinput::RgbaImage picture;
    if (!testinput::readPng(path, picture, error)) {
        // readPng names itself; the user only needs the file and the reason.
        const std::string prefix = "readPng: ";
        if (error.rfind(prefix, 0) == 0)
            error = error.substr(prefix.size());
        return false;
    }
    // The pixels are moved out of the reader's image, and rows keep the order readPng gives them.
    image.width = picture.width;
    image.height = picture.height;
    image.pixels = std::move(picture.pixels);
    return true;
}

class StillSource : public FrameSource {
public:
    StillSource(std::string file, hostkit::RGBAImage picture, bool withAlpha)
        : path(std::move(file)), image(std::move(picture)), alpha(withAlpha)
    {
    }

    std::string describe() const override { return path; }
    std::vector<std::string> files() const override { return {path}; }
    int width() const override { return image.width; }
    int height() const override { return image.height; }
    bool hasAlpha() const override { return alpha; }

    // The time is ignored: a still shows one picture at every time and never reaches an end.
    bool frameAt(double, hostkit::RGBAImage& out, std::string&) override
    {
        out = image;
        return true;
    }

private:
    std::string path;
    hostkit::RGBAImage image;
    bool alpha;
};

// Numbered PNGs shown one per frame at the given rate. The first file is read
// when opening, for the size; each later one when its time comes, and it must
// have the same size.
class SequenceSource : public FrameSource {
public:
    // first is the already decoded file at index 0, which is why currentIndex starts at 0 and the
    // first frame needs no second read.
    SequenceSource(std::string what, std::vector<std::string> files, double rate, hostkit::RGBAImage first,
                   bool withAlpha)
        : name(std::move(what)), paths(std::move(files)), fps(rate), current(std::move(first)), alpha(withAlpha)
    {
    }

    std::string describe() const override { return name; }
    std::vector<std::string> files() const override { return paths; }
    int width() const override { return current.width; }
    int height() const override { return current.height; }
    double frameRate() const override { return fps; }
    int frameCount() const override { return static_cast<int>(paths.size()); }
    bool hasAlpha() const override { return alpha; }

    bool frameAt(double seconds, hostkit::RGBAImage& out, std::string& error) override
    {
        // A hair of slack, so frame k at k / fps never rounds down to k - 1.
        const size_t index = static_cast<size_t>(std::floor(seconds * fps + 1e-6));
        // At 24 fps and 0.2 s the index is floor(4.8) = 4. An index equal to the file count, such
        // as 10 for ten files, is the end and returns false with error left empty.
        if (index >= paths.size())
            return false;
        // A file is read only when the index changes, so repeated requests for one index reuse the
        // held picture.
        if (index != currentIndex) {
            hostkit::RGBAImage next;
            bool withAlpha = false;
            // On a read or size failure, current and currentIndex stay unchanged, so the previous
            // picture remains held.
            if (!readPicture(paths[index], next, withAlpha, error))
                return false;
            if (next.width != current.width || next.height != current.height) {
                error = paths[index] + " is " + std::to_string(next.width) + "x" + std::to_string(next.height) +
                        ", the sequence is " + std::to_string(current.width) + "x" + std::to_string(current.height);
                return false;
            }
            current = std::move(next);
            currentIndex = index;
        }
        out = current;
        return true;
    }

private:
    std::string name;
    std::vector<std::string> paths;
    double fps;
    hostkit::RGBAImage current;
    // Index of the file whose picture current holds.
    size_t currentIndex = 0;
    bool alpha;
};

// The number in a file name's last run of digits, for natural order.
long trailingNumber(const std::string& stem)
{
    // Walks back from the last digit to the start of its run. For example, "shot_0012" gives 12,
    // "take2_v10" gives 10, and a stem without digits gives -1, which the folder lister treats as
    // unnumbered. Only the first nine digits of a longer run are parsed, so the value fits a
    // 32-bit long.
    const size_t end = stem.find_last_of("0123456789");
    if (end == std::string::npos)
        return -1;
    size_t start = end;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(stem[start - 1])))
        --start;
    return std::strtol(stem.substr(start, std::min<size_t>(end - start + 1, 9)).c_str(), nullptr, 10);
}

bool isPng(const fs::path& path)
{
    // The comparison ignores case, so .PNG and .Png count too.
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".png";
}

// The files a printf-style pattern (shot_%04d.png, shot_%d.png) names, in
// number order.
bool listPattern(const std::string& pattern, std::vector<std::string>& files, std::string& error)
{
    const fs::path patternPath(pattern);
    const std::string name = patternPath.filename().string();
    // The field is %, an optional 0 flag, an optional width, and d. %04d gives padded with 4
    // digits, %4d gives width 4 unpadded, and %d gives neither.
    static const std::regex numberField("%(0?)([0-9]*)d");
    std::smatch match;
    // Only one % may appear from the field onward; a second one, as in %d_%d, rejects the pattern.
    if (!std::regex_search(name, match, numberField) || name.find('%', static_cast<size_t>(match.position(0)) + 1) != std::string::npos) {
        error = "cannot read the pattern " + pattern + ": use one %d or %0Nd, as in frame_%04d.png";
        return false;
    }
    const std::string prefix = match.prefix().str();
    const std::string suffix = match.suffix().str();
    const size_t digits = match[2].length() ? std::stoul(match[2].str()) : 0;
    const bool padded = match[1].length() > 0;
    fs::path folder = patternPath.parent_path();
    if (folder.empty())
        folder = ".";
    std::error_code code;
    std::vector<std::pair<long, std::string>> numbered;
    // Iteration stops at the first directory error, which is then reported instead of a partial
    // list.
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
        const std::string file = it->path().filename().string();
        // A name must begin with the text before the field and end with the text after it, with at
        // least one character between them for the number.
        if (file.size() <= prefix.size() + suffix.size() || file.compare(0, prefix.size(), prefix) != 0 ||
            file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string number = file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
        // The middle must be all digits and at most nine of them, so stol cannot overflow a 32-bit
        // long.
        if (number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // With %0Nd the number must have exactly N digits: %04d accepts 0007, but not 7 or 00007.
        // Otherwise there may be no leading zero, so 07 is skipped while 7 and a lone 0 match.
        if (padded ? number.size() != digits : (number.size() > 1 && number[0] == '0'))
            continue;
        numbered.emplace_back(std::stol(number), it->path().string());
    }
    if (code) {
        error = "cannot read the folder " + folder.string() + ": " + code.message();
        return false;
    }
    // Pairs sort by number first, so shot_2 comes before shot_10.
    std::sort(numbered.begin(), numbered.end());
    for (auto& entry : numbered)
        files.push_back(std::move(entry.second));
    if (files.empty()) {
        error = "no file matches " + pattern;
        return false;
    }
    return true;
}

bool listFolder(const std::string& folder, std::vector<std::string>& files, std::string& error)
{
    std::error_code code;
    std::vector<fs::path> pngs;
    // Numbered frames only: a contact sheet or a still beside them is no frame.
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code))
        if (isPng(it->path()) && it->is_regular_file() && trailingNumber(it->path().stem().string()) >= 0)
            pngs.push_back(it->path());
    if (code) {
        error = "cannot read the folder " + folder + ": " + code.message();
        return false;
    }
    // Files sort by trailing number, so frame_9.png precedes frame_10.png. Ties are broken by file
    // name, so a_1.png comes before b_1.png.
    std::sort(pngs.begin(), pngs.end(), [](const fs::path& a, const fs::path& b) {
        const long na = trailingNumber(a.stem().string()), nb = trailingNumber(b.stem().string());
        return na != nb ? na < nb : a.filename() < b.filename();
    });
    for (const fs::path& p : pngs)
        files.push_back(p.string());
    if (files.empty()) {
        error = "the folder " + folder + " holds no numbered PNG files (frame_0000.png ...)";
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<FrameSource> openImageSource(const std::string& path, double fps, std::string& error)
{
    std::vector<std::string> files;
    std::error_code code;
    // A path holding % is read as a pattern only when no file of that exact name exists, so a real
    // file with % in its name opens as itself.
    const bool pattern = path.find('%') != std::string::npos && !fs::exists(path, code);
    if (pattern) {
        if (!listPattern(path, files, error))
            return nullptr;
    } else if (fs::is_directory(path, code)) {
        if (!listFolder(path, files, error))
            return nullptr;
    } else {
        files.push_back(path);
    }
    hostkit::RGBAImage first;
    bool withAlpha = false;
    // Every branch leaves at least one file, because both listers fail when they find none, so
    // front() always exists.
    if (!readPicture(files.front(), first, withAlpha, error))
        return nullptr;
    // A still needs one named file. A folder holding a single numbered PNG still becomes a
    // one-frame sequence, with the rate and frame count a still lacks.
    if (!pattern && files.size() == 1 && !fs::is_directory(path, code))
        return std::make_unique<StillSource>(path, std::move(first), withAlpha);
    return std::make_unique<SequenceSource>(path, std::move(files), fps, std::move(first), withAlpha);
}

std::unique_ptr<FrameSource> openSource(const std::string& input, testinput::PerformerMotion motion, int width,
                                        int height, double fps, std::string& error)
{
    // An empty input or "performer" selects the built-in performer and ignores fps. Any other
    // input must exist, unless it holds a %, which marks a pattern.
    if (input.empty() || input == "performer")
        return makePerformerSource(motion, width, height);
    std::error_code code;
    const bool exists = fs::exists(input, code);
    if (!exists && input.find('%') == std::string::npos) {
        error = "cannot find the input " + input;
        return nullptr;
    }
    // A missing path that reaches this point is a pattern. Folders and .png files also go to the
    // PNG reader, and every other existing file goes to FFmpeg.
    if (!exists || fs::is_directory(input, code) || isPng(input))
        return openImageSource(input, fps, error);
    return openVideoSource(input, error);
}

} // namespace render
