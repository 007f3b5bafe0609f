#pragma once
#include <memory>
#include <string>

#include "store/EditInfo.h"

// One project: a timeline and its generation settings, kept in "EditItem<id>.xml" of the
// setting folder (root "Root").
class EditItem {
public:
    // Path of the project file of an id.
    static std::string FilePathForId(int id);

    // With info: a new project holding a deep copy of it (no file is read). Without: loads
    // the project file; a missing or malformed file leaves an empty timeline and defaults.
    explicit EditItem(int id, const EditInfo* info = nullptr);

    // Stamps EditTime with the current local time and writes the project file.
    bool Save();
    // A copy for generation and upload: same id and file, deep-copied timeline, and
    // UploadComplete 0.
    std::unique_ptr<EditItem> Clone() const;
    // OutputDir + "/" + Name + ".mp4", without doubling a trailing "/".
    std::string GetOutputPath() const;

    int Id = 0;
    EditInfo Info;
    std::string OutputDir;    // folder of the generated file
    std::string Name;         // project name and the generated file's base name
    std::string FilePath;     // the project file
    std::string Resolution;   // output size "width*height"
    int Denoise = 0;          // noise-reduction choice of the generate dialog
    int Volume = 100;         // output volume, percent
    int EditComplete = 0;     // 1 once generated
    int UploadComplete = 0;   // 1 once the generated file has been uploaded
    std::string EditTime;     // local time of the last save

private:
    void load();
};
