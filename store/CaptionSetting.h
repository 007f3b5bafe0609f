#pragma once
#include <array>
#include <string>

#include "store/CaptionItem.h"

// The five logo slots ("CaptionSetting.xml", root "CaptionSetting").
class CaptionSetting {
public:
    static constexpr int kSlotCount = 5;

    explicit CaptionSetting(std::string filePath);  // loads; defaults where the file says nothing

    // Writes "Select" and all five slots, used or not.
    bool Save() const;
    const std::string& filePath() const { return filePath_; }

    std::array<CaptionItem, kSlotCount> Items;  // slot order; an empty Path is an unused slot
    int Select = -1;                            // chosen slot 0-4, or -1 for none

private:
    std::string filePath_;
};
