#include "record/SoundChoice.h"

SoundDevices ChooseSoundDevices(const std::string& microphone, bool withSystemSound,
                                const std::string& systemSound) {
    if (!withSystemSound || microphone == systemSound) return {microphone, ""};
    if (microphone.empty()) return {systemSound, ""};
    return {microphone, systemSound};
}
