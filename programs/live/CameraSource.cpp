/*
 * Opens V4L2 capture devices through libavdevice and turns their pictures into RGBA images for the
 * render code. listCameras asks the demuxer for its devices. openCamera parses a "camera" or
 * "camera:PATH" input, takes the first listed device when no path is given, and returns a
 * CameraSource. That source's open must succeed before frameAt is used: it sets up the demuxer
 * context, the decoder, a packet, a frame and the picture size. Each frameAt then reads packets
 * until one picture is decoded, and scales it to the size open recorded.
 */
#include "programs/live/CameraSource.h"

#include "programs/render/FFmpeg.h"
#include "programs/render/PixelOps.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <mutex>

namespace live {

namespace {

const char* kDemuxer = "video4linux2";

// The devices are registered once per process, however many callers or threads arrive, before the
// demuxer is looked up. The result is null when this FFmpeg lacks the demuxer, which listCameras
// reports.
const AVInputFormat* cameraFormat()
{
    static std::once_flag once;
    std::call_once(once, [] { avdevice_register_all(); });
    return av_find_input_format(kDemuxer);
}

// Deleter for the unique_ptr holding the demuxer context. avformat_close_input takes the pointer's
// address, so it is given the local copy.
struct InputFree {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};

// Live pictures: each frameAt reads what the device delivered since the last
// call and shows the newest; the time asked for does not matter.
class CameraSource : public render::FrameSource {
public:
    bool open(const std::string& device, std::string& error)
    {
        path = device;
        AVFormatContext* raw = nullptr;
        int code = avformat_open_input(&raw, device.c_str(), cameraFormat(), nullptr);
        if (code < 0) {
            error = "cannot open the camera " + device + ": " + render::avErrorText(code);
            return false;
        }
        // The context is owned from here on, so every later failure return closes the input when
        // the source is destroyed.
        format.reset(raw);
        if ((code = avformat_find_stream_info(raw, nullptr)) < 0) {
            error = "cannot read the camera " + device + ": " + render::avErrorText(code);
            return false;
        }
        streamIndex = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (streamIndex < 0) {
            error = "the camera " + device + " gives no video";
            return false;
        }
        const AVCodecParameters* parameters = raw->streams[streamIndex]->codecpar;
        const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
        // A missing decoder leaves codec null, which the check below reports the same way as a
        // failed allocation or open.
        codec.reset(decoder ? avcodec_alloc_context3(decoder) : nullptr);
        if (!codec || avcodec_parameters_to_context(codec.get(), parameters) < 0 ||
            avcodec_open2(codec.get(), decoder, nullptr) < 0) {
            error = "cannot decode the pictures of the camera " + device;
            return false;
        }
        packet.reset(av_packet_alloc());
        decoded.reset(av_frame_alloc());
        // The size comes from the stream parameters, not from decoded frames. convert scales every
        // picture to it, whatever size the decoder hands out.
        w = parameters->width;
        h = parameters->height;
        if (w <= 0 || h <= 0) {
            error = "the camera " + device + " reports no picture size";
            return false;
        }
        return true;
    }

    std::string describe() const override { return "the camera " + path; }
    int width() const override { return w; }
    int height() const override { return h; }
    bool hasAlpha() const override { return false; }

    bool frameAt(double, hostkit::RGBAImage& image, std::string& error) override
    {
        // Blocks until the device delivers the next picture.
        for (int attempts = 0; attempts < 64; ++attempts) {
            // Packets of other streams are read and dropped. In that case code keeps the
            // non-negative read result, so the check below passes.
            int code = av_read_frame(format.get(), packet.get());
            if (code < 0) {
                error = "the camera " + path + " stopped: " + render::avErrorText(code);
                return false;
            }
            if (packet->stream_index == streamIndex)
                code = avcodec_send_packet(codec.get(), packet.get());
            av_packet_unref(packet.get());
            // EAGAIN and invalid data are tolerated, so a packet the decoder cannot take now, or a
            // broken one, costs only one attempt. After 64 attempts without a picture, the call
            // ends with the error below.
            if (code < 0 && code != AVERROR(EAGAIN) && code != AVERROR_INVALIDDATA) {
                error = "cannot decode the camera " + path + ": " + render::avErrorText(code);
                return false;
            }
            // Only one picture is taken per call: the first frame the decoder yields.
            if (avcodec_receive_frame(codec.get(), decoded.get()) >= 0)
                return convert(image, error);
        }
        error = "the camera " + path + " delivers no picture";
        return false;
    }

private:
    bool convert(hostkit::RGBAImage& image, std::string& error)
    {
        const AVFrame& frame = *decoded;
        // release hands the old context to sws_getCachedContext, which reuses it when the
        // parameters match or frees it otherwise. reset then takes whatever comes back, including
        // null.
        SwsContext* context = sws_getCachedContext(scaler.release(), frame.width, frame.height,
                                                   static_cast<AVPixelFormat>(frame.format), w, h, AV_PIX_FMT_RGBA,
                                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
        scaler.reset(context);
        if (!context) {
            error = "cannot convert the pictures of the camera " + path + " to RGBA";
            return false;
        }
        image = hostkit::RGBAImage(w, h);
        uint8_t* target[4] = {image.pixels.data(), nullptr, nullptr, nullptr};
        // Rows are tightly packed at 4 bytes a pixel, so a 640-wide picture has 2560-byte rows.
        const int stride[4] = {w * 4, 0, 0, 0};
        sws_scale(context, frame.data, frame.linesize, 0, frame.height, target, stride);
        // Reverses the row order of the scaler's top-down output.
        render::flipRows(image);
        return true;
    }

    std::string path;
    std::unique_ptr<AVFormatContext, InputFree> format;
    int streamIndex = -1;
    render::CodecContextPtr codec;
    render::PacketPtr packet;
    render::FramePtr decoded;
    render::SwsPtr scaler;
    int w = 0;
    int h = 0;
};

} // namespace

std::vector<CameraDevice> listCameras(std::string& error)
{
    std::vector<CameraDevice> devices;
    const AVInputFormat* format = cameraFormat();
    if (!format) {
        error = "this FFmpeg has no V4L2 camera support";
        return devices;
    }
    AVDeviceInfoList* list = nullptr;
    const int code = avdevice_list_input_sources(format, nullptr, nullptr, &list);
    // A failed listing or a null list yields no devices and no error of its own; the empty check
    // below reports it.
    if (code >= 0 && list) {
        for (int i = 0; i < list->nb_devices; ++i) {
            const AVDeviceInfo* device = list->devices[i];
            if (device && device->device_name)
                devices.push_back({device->device_name, device->device_description ? device->device_description : ""});
        }
    }
    avdevice_free_list_devices(&list);
    if (devices.empty())
        error = "no camera found: no V4L2 capture device (/dev/video*) is present";
    return devices;
}

// rfind from position 0 is a prefix test. Exactly "camera" matches, as does "camera:" with
// anything after it.
bool isCameraInput(const std::string& input) { return input == "camera" || input.rfind("camera:", 0) == 0; }

std::unique_ptr<render::FrameSource> openCamera(const std::string& input, std::string& error)
{
    // Seven is the length of "camera:". So "camera:/dev/video2" leaves /dev/video2, while "camera"
    // and "camera:" leave an empty path and take the first listed device.
    std::string device = input.size() > 7 ? input.substr(7) : std::string();
    if (device.empty()) {
        // An empty list already carries listCameras' error, so it is passed on unchanged.
        const std::vector<CameraDevice> cameras = listCameras(error);
        if (cameras.empty())
            return nullptr;
        device = cameras.front().path;
    }
    auto source = std::make_unique<CameraSource>();
    if (!source->open(device, error))
        return nullptr;
    return source;
}

} // namespace live
