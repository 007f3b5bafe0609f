#include "tests/media/OutputCheck.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/TestEnv.h"

std::vector<float> DecodedSound(const std::string& path, int rate) {
    const std::string raw = TestDir() + "/decoded.f32";
    RunFfmpeg("-i '" + path + "' -map 0:a:0 -ac 1 -ar " + std::to_string(rate) + " -f f32le '" + raw + "'");
    std::ifstream in(raw, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

std::vector<double> SoundOnsets(const std::vector<float>& samples, int rate, float threshold, double minGapS) {
    std::vector<double> onsets;
    const auto minGap = static_cast<long>(minGapS * rate);
    long lastLoud = -minGap - 1;
    for (long i = 0; i < static_cast<long>(samples.size()); ++i) {
        if (std::abs(samples[i]) <= threshold) continue;
        if (i - lastLoud > minGap) onsets.push_back(static_cast<double>(i) / rate);
        lastLoud = i;
    }
    return onsets;
}

std::vector<ShownPicture> ShownPictures(const std::string& path) {
    std::istringstream lines(CaptureShell(
        "ffprobe -v error -f lavfi -i \"movie='" + path + "',signalstats\" -show_entries "
        "frame=pts_time:frame_tags=lavfi.signalstats.YAVG -of csv=p=0"));
    std::vector<ShownPicture> pictures;
    for (std::string line; std::getline(lines, line);) {
        ShownPicture picture{};
        if (std::sscanf(line.c_str(), "%lf,%lf", &picture.time, &picture.luma) == 2) pictures.push_back(picture);
    }
    return pictures;
}

std::vector<double> FlashOnsets(const std::vector<ShownPicture>& pictures, double threshold) {
    std::vector<double> onsets;
    for (size_t i = 1; i < pictures.size(); ++i)
        if (pictures[i].luma > threshold && pictures[i - 1].luma <= threshold) onsets.push_back(pictures[i].time);
    return onsets;
}

double StartTime(const std::string& path, const std::string& stream) {
    return std::atof(ProbeField(path, "stream=start_time", stream).c_str());
}

std::string DecodeErrors(const std::string& path) {
    return CaptureShell("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1");
}
