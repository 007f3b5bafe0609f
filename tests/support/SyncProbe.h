#pragma once
// Sound-to-picture offsets measured from outside the program: a clip of flashes and beeps
// played on the desktop, recorded, and read back with the ffmpeg command.
#include <string>
#include <vector>

// Makes a clip of `seconds` seconds, 320x240 at 30 fps: at the start of every second a
// white picture and a 1 kHz beep, both 150 ms long; black and silent otherwise. False when
// ffmpeg fails.
bool MakeFlashBeepClip(const std::string& path, int seconds);

// Plays a clip on the X display (top-left corner, no border) and the default sound output,
// as any player would; returns at once. The player quits at the end of the clip.
void PlayClipOnDesktop(const std::string& path, const std::string& logPath);

struct SyncEvent {
    double flashSeconds;  // first picture of a flash in the recording
    double beepSeconds;   // first loud sample of the beep nearest to it
    double offsetMs() const { return (beepSeconds - flashSeconds) * 1000; }
};
// Flashes (the pictures' mean brightness over half) and beeps (sound louder than a
// threshold after 300 ms of quiet) of a recorded file, each flash paired with the beep
// within 500 ms of it. A flash in the first quarter second is left out: it may have begun
// before the recording did.
std::vector<SyncEvent> MeasureSync(const std::string& recordedPath);

struct SyncSummary {
    double meanMs = 0;       // mean offset, sound after picture positive
    double worstMs = 0;      // largest absolute offset
    double driftMsPerMinute = 0;  // slope of the offsets over the recording
};
SyncSummary Summarize(const std::vector<SyncEvent>& events);
