#pragma once
#include <string>

// Placement of the camera picture over a screen recording ("PipSetting.xml"). The root
// element is "ParamSetting", the same name as the general parameters' root.
class PipSetting {
public:
    explicit PipSetting(std::string filePath);  // loads; defaults where the file says nothing

    bool Save() const;
    const std::string& filePath() const { return filePath_; }

    int Position = 0;          // corner: 0 left top, 1 right top, 2 right bottom, 3 left bottom
    int LeftRightPadding = 2;  // percent of the frame width
    int TopBottomPadding = 2;  // percent of the frame height
    int WidthRatio = 10;       // width of the camera picture, percent of the frame width

private:
    std::string filePath_;
};
