/*
 * Checks finished media files from the outside. Most helpers run ffmpeg, ffprobe or the GStreamer
 * discoverer through the shell and parse the text they print. The sound helpers decode to raw mono
 * floats and look for quiet-to-loud turns, and the picture helpers read each frame's average luma
 * and look for dark-to-bright turns. The index helpers read the whole file into memory, split it
 * into MP4 boxes by offset with Boxes, pick boxes by type with Find, and read the durations from
 * the header bytes.
 */
#include "tests/media/OutputCheck.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/TestEnv.h"

// Decodes into one fixed file in the test folder, so each call overwrites the last one's output.
std::vector<float> DecodedSound(const std::string& path, int rate) {
    const std::string raw = TestDir() + "/decoded.f32";
    RunFfmpeg("-i '" + path + "' -map 0:a:0 -ac 1 -ar " + std::to_string(rate) + " -f f32le '" + raw + "'");
    std::ifstream in(raw, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Any trailing bytes that do not fill a whole float are dropped. If the file cannot be read,
    // the result is empty.
    std::vector<float> samples(bytes.size() / sizeof(float));
    // Guarded because an empty vector's data() is not a valid copy target.
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

std::vector<double> SoundOnsets(const std::vector<float>& samples, int rate, float threshold, double minGapS) {
    std::vector<double> onsets;
    // With the default 0.2 s at 44100 Hz, minGap is 8820 samples.
    const auto minGap = static_cast<long>(minGapS * rate);
    // Starts more than minGap before 0, so a loud sample at index 0 still counts as an onset.
    long lastLoud = -minGap - 1;
    for (long i = 0; i < static_cast<long>(samples.size()); ++i) {
        if (std::abs(samples[i]) <= threshold) continue;
        // lastLoud moves with every loud sample, so the quiet gap is measured from the last loud
        // sample. The near-zero dips inside one tone are far shorter than minGap, so they add no
        // onsets: a beep from sample 22050 gives one onset near 0.5 s.
        if (i - lastLoud > minGap) onsets.push_back(static_cast<double>(i) / rate);
        lastLoud = i;
    }
    return onsets;
}

std::vector<ShownPicture> ShownPictures(const std::string& path) {
    // The signalstats filter tags each frame with its average luma, and csv=p=0 prints one
    // "time,luma" line per frame.
    std::istringstream lines(CaptureShell(
        "ffprobe -v error -f lavfi -i \"movie='" + path + "',signalstats\" -show_entries "
        "frame=pts_time:frame_tags=lavfi.signalstats.YAVG -of csv=p=0"));
    std::vector<ShownPicture> pictures;
    for (std::string line; std::getline(lines, line);) {
        ShownPicture picture{};
        // Lines that do not yield two numbers, such as blank or N/A lines, are skipped.
        if (std::sscanf(line.c_str(), "%lf,%lf", &picture.time, &picture.luma) == 2) pictures.push_back(picture);
    }
    return pictures;
}

std::vector<double> FlashOnsets(const std::vector<ShownPicture>& pictures, double threshold) {
    std::vector<double> onsets;
    // Starts at 1, so a first picture that is already bright is never counted as an onset.
    for (size_t i = 1; i < pictures.size(); ++i)
        if (pictures[i].luma > threshold && pictures[i - 1].luma <= threshold) onsets.push_back(pictures[i].time);
    return onsets;
}

double StartTime(const std::string& path, const std::string& stream) {
    // atof gives 0 when ffprobe prints nothing or a non-number.
    return std::atof(ProbeField(path, "stream=start_time", stream).c_str());
}

std::string DecodeErrors(const std::string& path) {
    // stderr is merged into the captured text, and the null muxer decodes without writing any
    // file.
    return CaptureShell("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1");
}

namespace {

// Stops at the end of the bytes, so a truncated field yields a smaller value rather than reading
// out of range.
uint64_t BigEndian(const std::string& bytes, size_t at, int size) {
    uint64_t value = 0;
    for (int i = 0; i < size && at + i < bytes.size(); ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Box {
    std::string type;
    size_t body;  // offset of the box's contents
    size_t end;   // offset after the box
};

// The boxes in [begin, end) of the bytes; stops at one that does not fit.
std::vector<Box> Boxes(const std::string& bytes, size_t begin, size_t end) {
    std::vector<Box> boxes;
    size_t at = begin;
    // A box header needs at least 8 bytes: a 4-byte size and a 4-byte type.
    while (at + 8 <= end) {
        uint64_t size = BigEndian(bytes, at, 4);
        size_t header = 8;
        // A size of 1 means a 64-bit size follows the type, which makes the header 16 bytes.
        if (size == 1) {
            size = BigEndian(bytes, at + 8, 8);
            header = 16;
        } else if (size == 0) {
            // A size of 0 means the box runs to the end of the enclosing range.
            size = end - at;
        }
        // A size smaller than its header would stall or reverse the walk, and an overrun would
        // read past the parent, so either ends the list.
        if (size < header || at + size > end) break;
        boxes.push_back({bytes.substr(at + 4, 4), at + header, static_cast<size_t>(at + size)});
        at += size;
    }
    return boxes;
}

const Box* Find(const std::vector<Box>& boxes, const std::string& type) {
    for (const Box& box : boxes)
        if (box.type == type) return &box;
    return nullptr;
}

// mvhd and mdhd: version, flags, two times, timescale, duration (32 or 64 bits by version).
double FullBoxDuration(const std::string& bytes, const Box& box, uint32_t* timescaleOut = nullptr) {
    // Version 1 widens both times and the duration to 64 bits. For version 0, the timescale sits
    // at body+12 and the duration at body+16.
    const bool wide = bytes[box.body] == 1;
    const size_t times = box.body + 4 + (wide ? 16 : 8);
    const uint32_t timescale = static_cast<uint32_t>(BigEndian(bytes, times, 4));
    const uint64_t duration = BigEndian(bytes, times + 4, wide ? 8 : 4);
    if (timescaleOut) *timescaleOut = timescale;
    return timescale ? static_cast<double>(duration) / timescale : 0;
}

// tkhd: version, flags, two times, track id, reserved, then the duration in the movie's units.
double TrackHeaderDuration(const std::string& bytes, const Box& box, uint32_t movieTimescale) {
    const bool wide = bytes[box.body] == 1;
    // Skips the version and flags, the two times, the track id and the reserved word: body+20 for
    // version 0, body+32 for version 1.
    const size_t at = box.body + 4 + (wide ? 16 : 8) + 8;
    const uint64_t duration = BigEndian(bytes, at, wide ? 8 : 4);
    return movieTimescale ? static_cast<double>(duration) / movieTimescale : 0;
}

}  // namespace

std::vector<std::string> TopLevelBoxes(const std::string& path) {
    const std::string bytes = ReadAll(path);
    std::vector<std::string> types;
    for (const Box& box : Boxes(bytes, 0, bytes.size())) types.push_back(box.type);
    return types;
}

IndexDurations ReadIndexDurations(const std::string& path) {
    const std::string bytes = ReadAll(path);
    IndexDurations durations;
    const std::vector<Box> top = Boxes(bytes, 0, bytes.size());
    const Box* moov = Find(top, "moov");
    // A file without moov gives a zero movie duration and no tracks.
    if (!moov) return durations;
    const std::vector<Box> movie = Boxes(bytes, moov->body, moov->end);
    uint32_t movieTimescale = 0;
    // The movie timescale is needed for the tkhd durations, and stays 0 (giving 0 s) when there is
    // no mvhd.
    if (const Box* mvhd = Find(movie, "mvhd")) durations.movie = FullBoxDuration(bytes, *mvhd, &movieTimescale);
    for (const Box& trak : movie) {
        if (trak.type != "trak") continue;
        const std::vector<Box> track = Boxes(bytes, trak.body, trak.end);
        const Box* tkhd = Find(track, "tkhd");
        // Each trak adds one entry to both vectors, so the same index refers to the same track. A
        // missing box gives 0.
        durations.trackHeaders.push_back(tkhd ? TrackHeaderDuration(bytes, *tkhd, movieTimescale) : 0);
        const Box* mdia = Find(track, "mdia");
        const std::vector<Box> media = mdia ? Boxes(bytes, mdia->body, mdia->end) : std::vector<Box>();
        const Box* mdhd = Find(media, "mdhd");
        durations.media.push_back(mdhd ? FullBoxDuration(bytes, *mdhd) : 0);
    }
    return durations;
}

double DiscoveredSeconds(const std::string& path) {
    const std::string report = CaptureShell("gst-discoverer-1.0 '" + path + "' 2>&1");
    // Expects H:MM:SS.fraction, so "Duration: 0:00:01.023" gives 1.023.
    const size_t at = report.find("Duration: ");
    int hours = 0, minutes = 0;
    double seconds = 0;
    if (at == std::string::npos ||
        std::sscanf(report.c_str() + at, "Duration: %d:%d:%lf", &hours, &minutes, &seconds) != 3)
        return -1;
    return hours * 3600.0 + minutes * 60.0 + seconds;
}
