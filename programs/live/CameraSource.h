#pragma once
// Cameras through FFmpeg's libavdevice (V4L2 on Linux): the devices it lists
// and a frame source that always shows the newest picture of one.

#include "programs/render/FrameSource.h"

#include <memory>
#include <string>
#include <vector>

namespace live {

struct CameraDevice {
    std::string path;        // /dev/video0
    std::string description; // the driver's name for it
};

// The capture devices libavdevice finds; empty with `error` saying why
// (no V4L2 support, or no device at all).
std::vector<CameraDevice> listCameras(std::string& error);

// "camera" takes the first device, "camera:/dev/videoN" that one.
bool isCameraInput(const std::string& input);
std::unique_ptr<render::FrameSource> openCamera(const std::string& input, std::string& error);

} // namespace live
