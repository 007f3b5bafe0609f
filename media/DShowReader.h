#pragma once
// A reader of a capture device: the screen, a camera, a microphone or the computer's sound
// output, known by device name (media/CaptureDevices.h).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "media/FFmpegReader.h"

class WaylandScreenSource;

// Works out its input when constructed: the device layer maps the name to a libavdevice
// input (x11grab, video4linux2, pulse, or a source registered by a test), or on a Wayland
// session the screen to the desktop's screen cast, which then runs as long as the reader
// exists (the desktop may ask the user first, which the constructor waits for). The device runs
// with its own defaults. A name that maps to nothing gives a reader whose open() fails
// without touching any device or file. url() stays "video=" or "audio=" and the name, as
// messages show the device.
class DShowReader : public FFmpegReader {
public:
    DShowReader(const std::string& deviceName, bool isVideo);

    // Whether the name mapped to an input when the reader was made.
    bool deviceFound() const { return deviceFound_; }

protected:
    AVDictionary* inputOptions() const override;

private:
    bool deviceFound_ = false;
    std::vector<std::pair<std::string, std::string>> options_;  // the device's demuxer options
    std::shared_ptr<WaylandScreenSource> screenSource_;  // serves the input; null for others
};
