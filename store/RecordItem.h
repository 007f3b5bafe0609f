#pragma once
#include <string>

// One finished recording of the record history.
struct RecordItem {
    int ID = 0;              // from the history's LastId
    std::string FilePath;    // the recorded MP4
    std::string CoverPath;   // cache folder + "/Cover/r<ID>.png"; drawn by the history page
    std::string RecordTime;  // creation time of the file, local, "y/m/d hh:mm:ss"
    int Uploaded = 0;        // 1 after an upload in this session; never written to the file

    bool operator==(const RecordItem&) const = default;
};
