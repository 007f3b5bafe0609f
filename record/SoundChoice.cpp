/*
 * Picks the devices a recording opens and the microphone a page starts with.
 */
#include "record/SoundChoice.h"

#include "platform/CaptureDevices.h"

SoundDevices ChooseSoundDevices(const std::string& microphone, bool withSystemSound,
                                const std::string& systemSound) {
    // With both names empty and the box checked, the names match and the recording has no sound.
    if (!withSystemSound || microphone == systemSound) return {microphone, ""};
    if (microphone.empty()) return {systemSound, ""};
    return {microphone, systemSound};
}

std::string PreferredMicrophone(const std::string& stored) {
    return stored.empty() ? DefaultMicrophoneName() : stored;
}
