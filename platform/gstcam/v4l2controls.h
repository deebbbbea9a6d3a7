#pragma once

// A V4L2 device's own controls, read and set on its device file beside the stream.

#include <cstdint>
#include <string>

namespace rezerudud {

struct V4l2Control {
    int min = 0;
    int max = 0;
    int def = 0;
    int value = 0;
};

// False when the device or the control is not there (or the control is disabled).
bool queryV4l2Control(const std::string& path, uint32_t id, V4l2Control* out);
bool setV4l2Control(const std::string& path, uint32_t id, int value);

} // namespace rezerudud
