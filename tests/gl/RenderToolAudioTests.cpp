// vesk-render's outputs keep the input's sound where they can carry it, in
// step with the frames and cut to the rendered range; and each output may
// have its own codec. Clips are made and checked with the ffmpeg and ffprobe
// programs: a tone that starts at a known time must start in the output at
// the time the frames say.

#include "RenderToolSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using rendertest::runCommand;
using rendertest::runRender;
using rendertest::shellQuoted;
using rendertest::ToolRun;

constexpr double kFps = 12.0;

// Silence until `start` seconds, then a 440 Hz tone at half scale, in both
// channels, to `length` seconds.
std::string tone(const std::string& start, const std::string& length)
{
    const std::string channel = "if(gte(t," + start + "),0.5*sin(2*PI*440*t),0)";
    return "-f lavfi -i \"aevalsrc='" + channel + "|" + channel + "':s=44100:d=" + length + "\"";
}
std::string pictures(const std::string& length)
{
    return "-f lavfi -i testsrc=size=64x36:rate=12:duration=" + length;
}
const std::string kTone = tone("1", "3");
const std::string kPictures = pictures("3");

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line.substr(0, line.find(',')));
    return out;
}

// A file's sound as players hear it, beside its pictures.
struct Heard {
    std::string codec; // of the sound stream; empty: none
    int rate = 0;
    int videoFrames = 0;
    double videoStart = 0.0; // first picture's time
    double soundStart = 0.0; // first decoded sample's time
    std::vector<float> samples; // mono
    std::string error;

    double length() const { return rate ? static_cast<double>(samples.size()) / rate : 0.0; }
    // When the tone starts, in seconds after the first picture; -1 if never.
    double onset() const
    {
        for (size_t i = 0; i < samples.size(); ++i)
            if (std::fabs(samples[i]) > 0.25f)
                return soundStart + static_cast<double>(i) / rate - videoStart;
        return -1.0;
    }
};

Heard listen(const fs::path& file)
{
    Heard heard;
    const std::string probe = "ffprobe -v error -of csv=p=0 ";
    const ToolRun stream = runCommand(probe + "-select_streams a -show_entries stream=codec_name,sample_rate " +
                                      shellQuoted(file));
    if (stream.exitCode != 0) {
        heard.error = stream.output;
        return heard;
    }
    if (stream.output.empty())
        return heard;
    heard.codec = stream.output.substr(0, stream.output.find(','));
    heard.rate = std::atoi(stream.output.substr(stream.output.find(',') + 1).c_str());
    const auto video = lines(runCommand(probe + "-select_streams v -show_entries frame=pts_time " + shellQuoted(file)).output);
    const auto sound = lines(runCommand(probe + "-select_streams a -show_entries frame=pts_time " + shellQuoted(file)).output);
    if (video.empty() || sound.empty() || heard.rate <= 0) {
        heard.error = "no frames in " + file.string();
        return heard;
    }
    heard.videoFrames = static_cast<int>(video.size());
    heard.videoStart = std::atof(video[0].c_str());
    heard.soundStart = std::atof(sound[0].c_str());
    const fs::path raw = file.string() + ".f32";
    const ToolRun decoded = runCommand("ffmpeg -v error -y -i " + shellQuoted(file) + " -map 0:a -ac 1 -f f32le " +
                                       shellQuoted(raw));
    if (decoded.exitCode != 0) {
        heard.error = decoded.output;
        return heard;
    }
    std::ifstream in(raw, std::ios::binary);
    in.seekg(0, std::ios::end);
    heard.samples.resize(static_cast<size_t>(in.tellg()) / sizeof(float));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(heard.samples.data()), static_cast<std::streamsize>(heard.samples.size() * 4));
    return heard;
}

// Every output that can carry sound gets the stretch the frames show: the
// tone starts where it should after the first picture (the clip's first
// picture is its time 0, wherever the file's clock starts and whichever
// stream starts first), and the sound lasts as long as the pictures.
TEST(VeskRenderSound, TheSoundFollowsTheFramesIntoEveryOutputThatCarriesIt)
{
    const fs::path folder = rendertest::freshFolder("sound");
    struct Clip {
        const char* name;
        std::string recipe; // ffmpeg options that make it
        const char* trim;   // vesk-render's options
        double onset;       // where the tone starts in the output
        int frames;
    };
    const Clip clips[] = {
        {"tone.mov", kPictures + " " + kTone + " -c:v png -c:a pcm_s16le", "--start 0.5 --duration 1.5", 0.5, 18},
        // AAC's priming samples, skipped by the file's edit list.
        {"tone.mp4", kPictures + " " + kTone + " -c:v libx264 -pix_fmt yuv420p -c:a aac", "--start 0.5 --duration 1.5",
         0.5, 18},
        // Far enough in that the sound is read from a seek point.
        {"tone-later.mp4", pictures("5") + " " + tone("3.5", "5") + " -c:v libx264 -pix_fmt yuv420p -c:a aac",
         "--start 3 --duration 1", 0.5, 12},
        // --frames shortens the render: the sound stops with it.
        {"tone.mov", "", "--start 0.75 --frames 12", 0.25, 12},
        // The sound ends at 2 s, the pictures at 3 s: silence to the end.
        {"short-sound.mov", kPictures + " " + kTone + " -af atrim=0:2 -c:v png -c:a pcm_s16le", "--start 0.5", 0.5,
         30},
        // The clock starts at 5 s and the pictures 0.25 s after the sound:
        // the tone is at 0.75 s of the clip.
        {"late-pictures.mkv",
         "-itsoffset 0.25 " + kPictures + " " + kTone + " -c:v libx264 -pix_fmt yuv420p -c:a flac -output_ts_offset 5",
         "--start 0.5 --duration 1.5", 0.25, 18},
        // The sound starts 0.3 s after the pictures: silence until then, and
        // the tone at 1.3 s of the clip.
        {"late-sound.mkv", kPictures + " -itsoffset 0.3 " + kTone + " -c:v libx264 -pix_fmt yuv420p -c:a flac",
         "--start 0.2 --duration 1.5", 1.1, 18},
    };
    struct Output {
        const char* name;
        const char* codec;
    };
    const Output outputs[] = {{"a.mp4", "aac"}, {"a.webm", "opus"}, {"a.mov", "pcm_s16le"}};
    int n = 0;
    for (const Clip& clip : clips) {
        SCOPED_TRACE(std::string(clip.name) + " " + clip.trim);
        if (!clip.recipe.empty()) {
            const ToolRun made =
                runCommand("ffmpeg -v error -y " + clip.recipe + " " + shellQuoted(folder / clip.name));
            ASSERT_EQ(made.exitCode, 0) << made.output;
        }
        const fs::path out = folder / ("out" + std::to_string(n++));
        std::string arguments = std::string("--quiet --input ") + shellQuoted(folder / clip.name) + " " + clip.trim;
        for (const Output& output : outputs)
            arguments += " --out " + shellQuoted(out / output.name);
        arguments += " --out " + shellQuoted(out / "a.gif") + " --out " + shellQuoted(out / "frames");
        const ToolRun run = runRender(VESK_PASSTHROUGH_MODULE_PATH, arguments);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("note: the input's sound is left out of " + (out / "a.gif").string() + ", " +
                                  (out / "frames").string() + ": GIF and PNG frames carry no sound"),
                  std::string::npos)
            << run.output;
        for (const Output& output : outputs) {
            SCOPED_TRACE(output.name);
            const Heard heard = listen(out / output.name);
            ASSERT_TRUE(heard.error.empty()) << heard.error;
            EXPECT_EQ(heard.codec, output.codec);
            EXPECT_EQ(heard.videoFrames, clip.frames);
            // Within a millisecond: AAC's and Opus's priming, a resampler's
            // delay or a frame of sound placed wrong is 5 ms or more.
            EXPECT_NEAR(heard.onset(), clip.onset, 0.001);
            // As long as the pictures, within a frame (AAC ends on whole
            // frames of 1024 samples).
            EXPECT_NEAR(heard.length(), clip.frames / kFps, 1.0 / kFps);
            EXPECT_NEAR(heard.soundStart, heard.videoStart, 0.001);
        }
    }
}

// A gap in the input's sound (its timestamps jump) stays a gap: the sound
// after it keeps its place beside the pictures instead of closing up.
TEST(VeskRenderSound, AGapInTheSoundStaysSilent)
{
    const fs::path folder = rendertest::freshFolder("sound-gap");
    // A tone throughout, with the sound frames between 1 and 1.5 s left out.
    const ToolRun made = runCommand("ffmpeg -v error -y " + kPictures + " " + tone("0", "3") +
                                    " -af \"aselect='not(between(t,1,1.5))'\" -c:v libx264 -pix_fmt yuv420p -c:a flac " +
                                    shellQuoted(folder / "gap.mkv"));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const ToolRun run = runRender(VESK_PASSTHROUGH_MODULE_PATH, "--quiet --input " + shellQuoted(folder / "gap.mkv") +
                                                                    " --start 0.5 --duration 1.5 --out " +
                                                                    shellQuoted(folder / "out.mov"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const Heard heard = listen(folder / "out.mov");
    ASSERT_TRUE(heard.error.empty()) << heard.error;
    // The loudest sample between two times after the first picture.
    const auto loudest = [&heard](double from, double to) {
        float peak = 0.0f;
        for (size_t i = 0; i < heard.samples.size(); ++i) {
            const double at = heard.soundStart + static_cast<double>(i) / heard.rate - heard.videoStart;
            if (at >= from && at < to)
                peak = std::max(peak, std::fabs(heard.samples[i]));
        }
        return peak;
    };
    // The cut falls on whole sound frames, so the gap's edges are kept clear of.
    EXPECT_GT(loudest(0.1, 0.4), 0.4f) << "before the gap";
    EXPECT_LT(loudest(0.65, 0.95), 0.01f) << "in the gap";
    EXPECT_GT(loudest(1.15, 1.45), 0.4f) << "after the gap";
}

// Nothing is said, and no sound stream written, where there is no sound to
// keep: an input without sound, --no-audio, the built-in performer.
TEST(VeskRenderSound, WithoutSoundNothingIsSaid)
{
    const fs::path folder = rendertest::freshFolder("no-sound");
    ToolRun made = runCommand("ffmpeg -v error -y " + kPictures + " -c:v libx264 -pix_fmt yuv420p " +
                              shellQuoted(folder / "silent.mp4"));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    made = runCommand("ffmpeg -v error -y " + kPictures + " " + kTone + " -c:v png -c:a pcm_s16le " +
                      shellQuoted(folder / "tone.mov"));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    struct Case {
        std::string input;
    };
    const Case cases[] = {
        {"--input " + shellQuoted(folder / "silent.mp4")},
        {"--input " + shellQuoted(folder / "tone.mov") + " --no-audio"},
        {"--size 64x36"}, // the performer
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const fs::path out = folder / ("out" + std::to_string(n++));
        const ToolRun run = runRender(VESK_PASSTHROUGH_MODULE_PATH, "--quiet --frames 6 " + c.input + " --out " +
                                                                        shellQuoted(out / "a.mp4") + " --out " +
                                                                        shellQuoted(out / "a.gif"));
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.find("sound"), std::string::npos) << run.output;
        const Heard heard = listen(out / "a.mp4");
        EXPECT_TRUE(heard.error.empty()) << heard.error;
        EXPECT_EQ(heard.codec, "") << "no sound stream";
    }
}

std::string videoCodec(const fs::path& file)
{
    const ToolRun run = runCommand("ffprobe -v error -of csv=p=0 -select_streams v -show_entries stream=codec_name " +
                                   shellQuoted("file:" + file.string()));
    return run.output.substr(0, run.output.find_first_of(",\n"));
}

// A codec per output, from one render (the README's form: --out goo.mov:png
// --out goo.gif): FILE:CODEC, where the text after the last colon is a codec
// only after a video file's name, so a Windows path stays whole; --codec
// still applies to every video without its own.
TEST(VeskRenderSound, EachOutputMayHaveItsOwnCodec)
{
    const fs::path folder = rendertest::freshFolder("codec-per-output");
    const std::string tool = "cd " + shellQuoted(folder) + " && " + shellQuoted(VESK_RENDER_TOOL_PATH) + " --module " +
                             shellQuoted(VESK_PASSTHROUGH_MODULE_PATH) + " --quiet --size 32x18 --frames 3 ";
    // An output's own codec wins over --codec (which a GIF does not take).
    const ToolRun run = runCommand(tool + "--codec qtrle --out lossless.mov:png --out animation.mov --out web.mp4:h264 "
                                          "--out 'C:\\clips\\drive.mov:prores' --out 'take:2.mov' --out small.gif:gif");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    struct Written {
        const char* file;
        const char* codec;
    };
    const Written written[] = {
        {"lossless.mov", "png"},       {"animation.mov", "qtrle"}, {"web.mp4", "h264"},
        {"C:\\clips\\drive.mov", "prores"}, // on Linux a file of that name, here
        {"take:2.mov", "qtrle"},       {"small.gif", "gif"},
    };
    for (const Written& w : written)
        EXPECT_EQ(videoCodec(folder / w.file), w.codec) << w.file;

    struct Bad {
        const char* arguments;
        const char* message;
    };
    const Bad bad[] = {
        {"--out a.mp4:prores", "unknown codec \"prores\" for the output a.mp4: .mp4 takes h264"},
        {"--out b.mov:theora", "unknown codec \"theora\" for the output b.mov: .mov takes prores, png, qtrle, h264"},
        {"--codec vp9 --out c.webm --out d.mov", "unknown codec \"vp9\" for the output d.mov: .mov takes prores"},
        {"--out e.gif:h264", "unknown codec \"h264\" for the output e.gif: .gif takes gif"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.arguments);
        const ToolRun refused = runCommand(tool + b.arguments);
        EXPECT_EQ(refused.exitCode, 2) << refused.output;
        EXPECT_NE(refused.output.find(b.message), std::string::npos) << refused.output;
    }
}

} // namespace
