#pragma once
#include <string>

// A recording that was just finished and listed, for the notice that hands it to the user.
// Sent with the RecordingSaved broadcast after RecordHistoryChanged.
struct SavedRecording {
    std::string path;
    std::string note;  // what the user should know about it (pictures lost), or empty
};
