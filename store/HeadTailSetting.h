#pragma once
#include <array>
#include <string>

// The head (intro) and tail (outro) clip slots ("HeadTailSetting.xml", root "Setting").
class HeadTailSetting {
public:
    static constexpr int kSlotCount = 4;

    explicit HeadTailSetting(std::string filePath);  // loads; defaults where the file says nothing

    bool Save() const;
    const std::string& filePath() const { return filePath_; }

    int DefaultHead = -1;                          // default head slot 0-3, or -1 for none
    int DefaultTail = -1;                          // default tail slot 0-3, or -1 for none
    std::array<std::string, kSlotCount> Heads;     // "Head1".."Head4": clip paths; empty: unused
    std::array<std::string, kSlotCount> Tails;     // "Tail1".."Tail4"

private:
    std::string filePath_;
};
