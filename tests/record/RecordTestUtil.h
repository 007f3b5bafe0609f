#pragma once
// Helpers of the recorder tests: what ./test.sh's desktop shows and plays, and what a
// recorded file holds.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/BroadcastReceiver.h"
#include "media/FFmpegPtr.h"
#include "tests/support/TestEnv.h"

class DSRecorder;

// A planar float sound frame whose sample i is value(i) in every channel.
FramePtr FloatSoundFrame(int samples, int channels, int sampleRate, const std::function<float(int)>& value);

// The microphone of ./test.sh's PulseAudio (its sine source).
std::string SineMicrophone();

// Sets the X root window to a picture made by ffmpeg's lavfi from `filters` over a
// 1920x1080 blue background, and moves the pointer into the bottom-right corner.
void ShowOnScreen(const std::string& filters);

// start, resume after a short countdown, record for recordMs, stop, and wait until the
// recorder has finished and deleted itself.
void RecordFor(DSRecorder* recorder, int recordMs);
void Sleep(int milliseconds);
// Polls every 20 ms until condition holds (true) or timeoutMs has passed (false).
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);
// Waits until every recorder has deleted itself; fails the test on time-out.
void WaitForRecorders();

// The seconds of one stream ("v:0", "a:0") as its packets cover them, from ffprobe.
double StreamSeconds(const std::string& path, const std::string& stream);
// The mono samples of a file's sound from ffmpeg, resampled to 44100 Hz.
std::vector<float> DecodedSound(const std::string& path);
// Presentation times of the video packets in seconds, in file order.
std::vector<double> VideoPacketTimes(const std::string& path);

// One decoded picture at `seconds`, as packed RGB.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::string bytes;  // width × height × 3
    // {r, g, b} at (x, y).
    std::vector<int> at(int x, int y) const;
};
RgbPicture DecodePicture(const std::string& path, double seconds, int width, int height);

// True when the colour at (x, y) is within 40 of {r, g, b} in each channel.
::testing::AssertionResult ColourIs(const RgbPicture& picture, int x, int y,
                                    std::vector<int> expected);

// Collects the ids broadcast under RecordHistoryChanged while it exists.
class HistoryBroadcasts : public BroadcastReceiver {
public:
    HistoryBroadcasts();
    ~HistoryBroadcasts() override;
    void OnReceive(BroadcastFilter key, void* object) override;
    std::vector<int> ids;
};
