#pragma once
#include <string>

// General parameters ("ParamSetting.xml", root "ParamSetting").
class ParamSetting {
public:
    // Loads the file; a file that cannot be read, or has no root, gives the defaults with
    // the document folder as record and output folder.
    explicit ParamSetting(std::string filePath);

    // Writes the whole file; a failed write leaves the old file as it was.
    bool Save() const;
    const std::string& filePath() const { return filePath_; }

    std::string RecordDir;           // folder where recordings are written
    std::string DefaultAudioDevice;  // preferred microphone's name; empty: none
    std::string DefaultVideoDevice;  // preferred camera's name; empty: none
    std::string EditDir;             // default output folder of new projects
    // The computer's sound recorded beside the chosen microphone; absent in older files,
    // which read as false (and older programs ignore the element).
    bool RecordSystemSound = false;
    // Noise suppression on the microphone while recording and in its test; absent in older
    // files, which read as on.
    bool MicNoiseSuppression = true;
    // A generated video's sound brought to the streaming platforms' loudness; absent in
    // older files, which read as on.
    bool NormalizeLoudness = true;
    // The screen page's last choice: the whole screen, or the area below. Absent in older
    // files, which read as the whole screen.
    bool RecordPartScreen = false;
    int RecordAreaX = 0;
    int RecordAreaY = 0;
    int RecordAreaWidth = 0;
    int RecordAreaHeight = 0;
    // A school running its own course platform names its API address here; empty: the
    // address the program was built with. Only edited in the file.
    std::string PlatformEndpoint;

private:
    bool load();

    std::string filePath_;
};
