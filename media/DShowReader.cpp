/*
 * Resolves a device name to a capture input once, when the reader is constructed. For the reader's
 * lifetime it keeps that input's demuxer options and any screen-cast source. inputOptions turns
 * the kept options into a new dictionary on each open.
 */
#include "media/DShowReader.h"

#include "app/Folders.h"
#include "core/Log.h"
#include "platform/CaptureDevices.h"

namespace {

// Not a protocol of the framework: opening it fails at once, before any I/O.
constexpr const char* kNoDeviceScheme = "no-capture-device:";

}  // namespace

DShowReader::DShowReader(const std::string& deviceName, bool isVideo)
    : FFmpegReader((isVideo ? "video=" : "audio=") + deviceName, nullptr) {
    CaptureInput input;
    const AVInputFormat* format = nullptr;
    if (FindCaptureInput(deviceName, isVideo ? DeviceKind::Video : DeviceKind::Audio, &input,
                         GetSettingDir()))
        format = av_find_input_format(input.formatName.c_str());
    deviceFound_ = format != nullptr;
    if (!deviceFound_) {
        LogError("media", "no capture device \"%s\"%s%s", url().c_str(),
                 input.failure.empty() ? "" : ": ", input.failure.c_str());
        // The unknown scheme makes open() fail, while url() still shows the device name for
        // messages.
        setInput(kNoDeviceScheme + url(), nullptr);
        return;
    }
    setInput(input.url, format);
    options_ = std::move(input.options);
    screenSource_ = std::move(input.server);
}

AVDictionary* DShowReader::inputOptions() const {
    AVDictionary* options = nullptr;
    // Builds a new dictionary on each call, or null when there are no options; FFmpegReader::open
    // consumes and frees it.
    for (const auto& [key, value] : options_) av_dict_set(&options, key.c_str(), value.c_str(), 0);
    return options;
}
