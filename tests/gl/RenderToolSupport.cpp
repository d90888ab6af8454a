/*
 * Runs vesk-render and the ffmpeg programs for the tests, and builds the pictures the tests feed
 * them. runCommand goes through a shell with standard error folded into the output, and runRender
 * and decodeWithFFmpeg build on it. runRenderOnTerminal starts the tool on a pseudo-terminal
 * instead. cellColour sets each cell's colour, cellPicture paints whole frames from it, and
 * writeCellSequence saves those frames as numbered PNGs. Decoded and readPngFrames read results
 * back.
 */
#include "RenderToolSupport.h"

#include "testinput/ImageIO.h"

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace rendertest {

namespace fs = std::filesystem;

ToolRun runCommand(const std::string& command)
{
    ToolRun run;
    // The 2>&1 applies to the last command of a chain such as "cd dir && tool", which is the tool
    // itself.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        run.output.append(chunk, n);
    const int status = pclose(pipe);
    // A command ended by a signal reports -1, as does a shell that could not be started.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Double quotes keep a path with spaces as one shell word, and the %02d and %04d frame patterns
// pass through unchanged.
std::string shellQuoted(const fs::path& path) { return "\"" + path.string() + "\""; }

ToolRun runRender(const std::string& module, const std::string& arguments)
{
    return runCommand(shellQuoted(VESK_RENDER_TOOL_PATH) + " --module " + shellQuoted(module) + " " + arguments);
}

ToolRun runRenderOnTerminal(const std::string& module, const std::vector<std::string>& arguments)
{
    ToolRun run;
    // argv points into the strings of words, so words must stay alive and unchanged until execv.
    std::vector<std::string> words = {VESK_RENDER_TOOL_PATH, "--module", module};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int terminal = -1;
    // forkpty makes the pseudo-terminal the child's standard input, output and error, so the tool
    // sees a terminal; terminal is the parent's end of it.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0)
        return run;
    if (child == 0) {
        execv(argv[0], argv.data());
        // Reached only if execv fails; 127 marks that the tool never started.
        _exit(127);
    }
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(terminal, chunk, sizeof chunk);
        if (n <= 0)
            break; // EIO once the child has closed its side
        run.output.append(chunk, static_cast<size_t>(n));
    }
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

fs::path freshFolder(const std::string& name)
{
    const fs::path folder = fs::path(VESK_TEST_OUTPUT_DIR) / "render-tool" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

std::array<int, 4> cellColour(int frame, int column, int row)
{
    static const int alphas[kColumns] = {255, 192, 128, 0};
    // Colours repeat every three frames, so frames 0 and 3 match. For frame 1, row 0 is (140, 100,
    // 30), with alpha 0 in column 3.
    const int k = frame % 3;
    const std::array<int, 3> colours[kRows] = {
        {200 - 60 * k, 40 + 60 * k, 30}, {30, 200 - 50 * k, 60 + 70 * k}, {40 + 80 * k, 60, 230 - 70 * k}};
    const std::array<int, 3>& c = colours[row];
    return {c[0], c[1], c[2], alphas[column]};
}

testinput::RgbaImage cellPicture(int frame)
{
    testinput::RgbaImage image;
    image.width = kWidth;
    image.height = kHeight;
    image.pixels.resize(static_cast<size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Rows are stored bottom-up; cell row 0 is the top.
            const int row = (kHeight - 1 - y) / (kHeight / kRows);
            const std::array<int, 4> c = cellColour(frame, x / (kWidth / kColumns), row);
            uint8_t* p = image.at(x, y);
            for (int i = 0; i < 4; ++i)
                p[i] = static_cast<uint8_t>(c[static_cast<size_t>(i)]);
        }
    return image;
}

void writeCellSequence(const fs::path& folder, int count)
{
    fs::create_directories(folder);
    for (int f = 0; f < count; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "f_%02d.png", f);
        std::string error;
        testinput::writePng((folder / name).string(), cellPicture(f), error);
    }
}

std::array<int, 4> Decoded::pixel(size_t frame, int x, int y) const
{
    const uint8_t* p = frames.at(frame).data() + (static_cast<size_t>(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

std::array<int, 4> Decoded::cell(size_t frame, int column, int row, int offsetX) const
{
    // Takes the cell's middle pixel: column 1, row 2 gives (24 + offsetX, 30). The spacing comes
    // from kWidth and kHeight, not from the decoded size.
    return pixel(frame, offsetX + column * (kWidth / kColumns) + kWidth / kColumns / 2,
                 row * (kHeight / kRows) + kHeight / kRows / 2);
}

Decoded decodeWithFFmpeg(const fs::path& file, const std::string& inputOptions, const std::string& filter)
{
    Decoded decoded;
    const ToolRun probe = runCommand("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 " +
                                     shellQuoted(file));
    if (probe.exitCode != 0 || std::sscanf(probe.output.c_str(), "%d,%d", &decoded.width, &decoded.height) != 2) {
        decoded.error = "ffprobe: " + probe.output;
        return decoded;
    }
    // Standard error is folded into the output, so -v error keeps messages out of the raw bytes,
    // and any stray text fails the length check below.
    const ToolRun raw = runCommand("ffmpeg -v error " + inputOptions + " -i " + shellQuoted(file) +
                                   (filter.empty() ? "" : " -vf " + filter) +
                                   // Every stored frame once: no frames added to even out the rate.
                                   " -fps_mode passthrough -f rawvideo -pix_fmt rgba -");
    // A 64 x 36 frame is 9216 bytes, so three frames read back as 27648 bytes.
    const size_t frameBytes = static_cast<size_t>(decoded.width) * decoded.height * 4;
    if (raw.exitCode != 0 || frameBytes == 0 || raw.output.size() % frameBytes != 0) {
        decoded.error = "ffmpeg: exit " + std::to_string(raw.exitCode) + ", " + std::to_string(raw.output.size()) +
                        " bytes: " + raw.output.substr(0, 300);
        return decoded;
    }
    for (size_t at = 0; at < raw.output.size(); at += frameBytes)
        decoded.frames.emplace_back(raw.output.begin() + static_cast<long>(at),
                                    raw.output.begin() + static_cast<long>(at + frameBytes));
    return decoded;
}

std::vector<testinput::RgbaImage> readPngFrames(const fs::path& folder)
{
    std::vector<testinput::RgbaImage> frames;
    for (int f = 0;; ++f) {
        char name[32];
        // The first missing or unreadable number ends the list: a gap at frame_0003.png yields
        // three frames, whatever files follow it.
        std::snprintf(name, sizeof name, "frame_%04d.png", f);
        testinput::RgbaImage image;
        std::string error;
        if (!fs::exists(folder / name) || !testinput::readPng((folder / name).string(), image, error))
            break;
        frames.push_back(std::move(image));
    }
    return frames;
}

bool hasPartialFiles(const fs::path& folder)
{
    std::error_code code;
    // With the error_code form, a missing folder counts as having no partial files instead of
    // throwing.
    for (fs::recursive_directory_iterator it(folder, code), end; !code && it != end; it.increment(code))
        if (it->path().string().size() >= 8 &&
            it->path().string().compare(it->path().string().size() - 8, 8, ".partial") == 0)
            return true;
    return false;
}

} // namespace rendertest
