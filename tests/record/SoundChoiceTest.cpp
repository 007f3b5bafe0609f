/*
 * Each row gives a microphone name and whether the computer's sound is checked, then checks the
 * two device slots that ChooseSoundDevices fills; when only one source is chosen, it takes the
 * first slot.
 */
#include <gtest/gtest.h>

#include "record/SoundChoice.h"

TEST(SoundChoiceTest, TheBoxAddsTheComputersSoundToTheChoice) {
    const std::string system = "virtual-audio-capturer";
    // An empty string stands for no device, both as input and in the expected slots.
    struct Case {
        const char* microphone;
        bool checked;
        const char* first;
        const char* second;
    } cases[] = {
        {"Headset", false, "Headset", ""},
        {"Headset", true, "Headset", "virtual-audio-capturer"},
        {"", true, "virtual-audio-capturer", ""},  // "不使用麦克风": the computer's sound alone
        {"", false, "", ""},
        {"virtual-audio-capturer", true, "virtual-audio-capturer", ""},  // already chosen
    };
    for (const Case& c : cases) {
        SoundDevices devices = ChooseSoundDevices(c.microphone, c.checked, system);
        // The microphone and checkbox are streamed so that a failure shows which row broke.
        EXPECT_EQ(devices.first, c.first) << c.microphone << " " << c.checked;
        EXPECT_EQ(devices.second, c.second) << c.microphone << " " << c.checked;
    }
}
