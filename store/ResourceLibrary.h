#pragma once
#include <memory>
#include <string>
#include <vector>

#include "store/VideoInfo.h"

// One entry of a resource library.
struct ResourceEntry {
    int Id = 0;
    VideoInfo Video;
};

// A library of media or picture files ("MediaResource.xml", "PictureResource.xml", root
// "Root"), oldest first, with its own id counter. Used on the UI thread.
class ResourceLibrary {
public:
    explicit ResourceLibrary(std::string filePath);  // loads

    // Appends a copy of video under the next id, saves and returns the entry.
    ResourceEntry* Add(const VideoInfo& video);
    // Drops the first entry with that id and saves; an unknown id writes nothing.
    void Remove(int id);
    bool Save() const;
    const std::string& filePath() const { return filePath_; }

    std::vector<std::unique_ptr<ResourceEntry>> Entries;  // oldest first
    int LastId = 0;

private:
    std::string filePath_;
};
