#pragma once
// Looks at a finished file from the outside, through the ffmpeg and ffprobe commands, as a
// viewer would: where its sound and pictures are, and what they show.
#include <string>
#include <vector>

// The first stream of each kind, mixed to mono at `rate` Hz, from the file's time 0.
std::vector<float> DecodedSound(const std::string& path, int rate);

// Times (s) where the sound turns loud (above threshold) after at least minGapS of quiet.
std::vector<double> SoundOnsets(const std::vector<float>& samples, int rate, float threshold = 0.05f,
                                double minGapS = 0.2);

struct ShownPicture {
    double time;  // s, presentation time
    double luma;  // average luma, 0-255
};
// Every picture of the first video stream with its time and average brightness.
std::vector<ShownPicture> ShownPictures(const std::string& path);

// Times (s) where the pictures turn bright (average luma above threshold) after a dark one.
std::vector<double> FlashOnsets(const std::vector<ShownPicture>& pictures, double threshold = 128);

// Start time (s) of a stream as ffprobe reports it, e.g. StartTime(path, "a:0").
double StartTime(const std::string& path, const std::string& stream);

// What `ffmpeg -v error -i path -f null -` prints: empty for a clean file.
std::string DecodeErrors(const std::string& path);

// The types of an MP4 file's top-level boxes, in file order ("ftyp", "moov", "mdat", ...).
std::vector<std::string> TopLevelBoxes(const std::string& path);

// The durations (s) an MP4 file's index states, as players that trust it read them: the
// movie's (mvhd), and each track's in the movie's header (tkhd) and in its media (mdhd).
// Zero where the index leaves them out (fragmented files); empty tracks without an index.
struct IndexDurations {
    double movie = 0;
    std::vector<double> trackHeaders;
    std::vector<double> media;
};
IndexDurations ReadIndexDurations(const std::string& path);

// The duration (s) GStreamer's discoverer reports for a file; -1 when it reports none.
double DiscoveredSeconds(const std::string& path);
