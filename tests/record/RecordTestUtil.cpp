/*
 * Helpers that drive the test desktop and read back what a recording produced. The desktop is set
 * up with ffmpeg, display and xdotool run through the shell. Recorded files are examined by
 * parsing the text or raw bytes that ffprobe and ffmpeg print. Waiting is done by polling with
 * fixed sleeps. A HistoryBroadcasts object records ids only between its construction and
 * destruction.
 */
#include "tests/record/RecordTestUtil.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <thread>

#include "core/BroadcastCenter.h"
#include "media/CaptureDevices.h"
#include "record/DSRecorder.h"

// The first listed audio device whose name contains "Sine" wins; when none matches, a fixed name
// is returned without being checked against the list.
std::string SineMicrophone() {
    std::vector<std::string> devices;
    ListCaptureDevices(devices, DeviceKind::Audio);
    for (const std::string& name : devices)
        if (name.find("Sine") != std::string::npos) return name;
    return "Sine source at 440 Hz";
}

// The filters run over a single blue 1920x1080 lavfi frame, saved as a PNG in the test directory,
// which display then puts on the root window.
void ShowOnScreen(const std::string& filters) {
    std::string picture = TestDir() + "/screen.png";
    RunFfmpeg("-f lavfi -i color=c=blue:s=1920x1080 -vf \"" + filters + "\" -frames:v 1 '" +
              picture + "'");
    RunShell("display -window root '" + picture + "'");  // exits with 1 even when it worked
    ASSERT_EQ(RunShell("xdotool mousemove 1919 1079"), 0);
}

// In planar float each channel has its own plane in extended_data, so every channel gets the same
// value(i). The layout is the default one for the channel count.
FramePtr FloatSoundFrame(int samples, int channels, int sampleRate, const std::function<float(int)>& value) {
    FramePtr frame(av_frame_alloc());
    frame->nb_samples = samples;
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = sampleRate;
    av_channel_layout_default(&frame->ch_layout, channels);
    av_frame_get_buffer(frame.get(), 0);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i) reinterpret_cast<float*>(frame->extended_data[c])[i] = value(i);
    return frame;
}

void Sleep(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The condition is tested before any sleep, so one that already holds returns at once. The timeout
// counts only the 20 ms sleeps: 10000 allows 500 of them, and time spent inside condition is
// extra.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    for (int waited = 0; !condition(); waited += 20) {
        if (waited >= timeoutMs) return false;
        Sleep(20);
    }
    return true;
}

void WaitForRecorders() {
    ASSERT_TRUE(DSRecorder::waitUntilAllFinished(60000)) << "the recorder did not finish";
}

// Ordered: the 300 ms between start and resume is the countdown, and waiting for every recorder
// keeps the next test from meeting this one.
void RecordFor(DSRecorder* recorder, int recordMs) {
    ASSERT_TRUE(recorder->start()) << recorder->errorMessage;
    Sleep(300);  // the countdown: frames captured now are not recorded
    recorder->resume();
    Sleep(recordMs);
    recorder->stop();
    WaitForRecorders();
}

// Each line is "pts,duration". The result spans from the first packet's pts to the latest pts plus
// duration. For example, packets at 0.0 and 1.0 lasting 0.033 each give 1.033. Lines without a pts
// are skipped, and a file without packets gives 0.
double StreamSeconds(const std::string& path, const std::string& stream) {
    std::istringstream lines(CaptureShell("ffprobe -v error -select_streams " + stream +
                                          " -show_entries packet=pts_time,duration_time"
                                          " -of csv=p=0 '" + path + "'"));
    double first = -1, end = 0;
    std::string line;
    while (std::getline(lines, line)) {
        double pts = 0, duration = 0;
        char comma;
        std::istringstream fields(line);
        if (!(fields >> pts)) continue;
        // The duration is optional: if it cannot be read it stays 0 and the packet counts only by
        // its pts.
        if (fields >> comma >> duration) {}
        if (first < 0) first = pts;
        end = std::max(end, pts + duration);
    }
    return first < 0 ? 0 : end - first;
}

std::vector<double> VideoPacketTimes(const std::string& path) {
    std::istringstream lines(CaptureShell("ffprobe -v error -select_streams v:0 -show_entries "
                                          "packet=pts_time -of csv=p=0 '" + path + "'"));
    std::vector<double> times;
    double time;
    while (lines >> time) times.push_back(time);
    return times;
}

std::vector<int> RgbPicture::at(int x, int y) const {
    // Row-major with 3 bytes a pixel. An offset past the data gives {-1, -1, -1}, which ColourIs
    // then rejects instead of reading beyond the bytes.
    size_t offset = (static_cast<size_t>(y) * width + x) * 3;
    if (offset + 2 >= bytes.size()) return {-1, -1, -1};
    return {static_cast<uint8_t>(bytes[offset]), static_cast<uint8_t>(bytes[offset + 1]),
            static_cast<uint8_t>(bytes[offset + 2])};
}

RgbPicture DecodePicture(const std::string& path, double seconds, int width, int height) {
    RgbPicture picture{width, height, {}};
    // -ss before -i seeks in the input, and one frame is written as raw rgb24 to stdout. A size
    // mismatch is reported but the picture is still returned.
    picture.bytes = CaptureShell("ffmpeg -nostdin -v error -ss " + std::to_string(seconds) +
                                 " -i '" + path + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    EXPECT_EQ(picture.bytes.size(), static_cast<size_t>(width) * height * 3);
    return picture;
}

::testing::AssertionResult ColourIs(const RgbPicture& picture, int x, int y,
                                    std::vector<int> expected) {
    std::vector<int> actual = picture.at(x, y);
    for (int c = 0; c < 3; ++c) {
        // Each channel must be within 40, so encoding losses pass while a wrong colour fails.
        if (std::abs(actual[c] - expected[c]) > 40)
            return ::testing::AssertionFailure()
                   << "at (" << x << ", " << y << "): " << actual[0] << "," << actual[1] << ","
                   << actual[2] << " instead of " << expected[0] << "," << expected[1] << ","
                   << expected[2];
    }
    return ::testing::AssertionSuccess();
}

HistoryBroadcasts::HistoryBroadcasts() {
    // Receives only RecordHistoryChanged; the destructor unregisters, so no broadcast reaches a
    // destroyed object.
    BroadcastCenter::instance().Register(this, RecordHistoryChanged);
}

HistoryBroadcasts::~HistoryBroadcasts() { BroadcastCenter::instance().Unregister(this); }

void HistoryBroadcasts::OnReceive(BroadcastFilter, void* object) {
    // The id travels as the pointer value itself, turned back into an int through intptr_t.
    ids.push_back(static_cast<int>(reinterpret_cast<intptr_t>(object)));
}

// ffmpeg mixes down to one channel at 44100 Hz as raw little-endian floats. They are read in
// blocks of 4096 until the pipe ends, and a failed popen gives an empty vector.
std::vector<float> DecodedSound(const std::string& path) {
    std::vector<float> samples;
    FILE* pipe = popen(("ffmpeg -nostdin -v error -i '" + path +
                        "' -map 0:a:0 -ac 1 -ar 44100 -f f32le -").c_str(), "r");
    if (!pipe) return samples;
    float block[4096];
    size_t got;
    while ((got = fread(block, sizeof(float), 4096, pipe)) > 0) samples.insert(samples.end(), block, block + got);
    pclose(pipe);
    return samples;
}
