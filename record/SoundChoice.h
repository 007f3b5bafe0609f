#pragma once
// Which sound devices a recording opens, from the page's microphone choice and its
// "同时录制系统声音" box.
#include <string>

struct SoundDevices {
    std::string first;   // empty: no sound
    std::string second;  // mixed with the first; empty: none
};

// microphone: the device chosen in the list (empty for "不使用麦克风"). With the box
// checked the computer's sound (systemSound) joins a microphone, stands alone without
// one, and changes nothing when it is itself the choice.
SoundDevices ChooseSoundDevices(const std::string& microphone, bool withSystemSound,
                                const std::string& systemSound);

// The microphone a record page starts with: the one last recorded with (stored, as the
// list showed it, "不使用麦克风" included), else the system's default microphone, so that a
// first lesson is not silent.
std::string PreferredMicrophone(const std::string& stored);
