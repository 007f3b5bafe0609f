#pragma once
#include <tinyxml2.h>

#include <string>

// One logo placement. The same record is a slot of the logo settings and a project's logo;
// the two files name the path and corner elements differently.
struct CaptionItem {
    std::string Path;          // logo image file; empty: slot unused
    int Position = 0;          // corner, as for the picture-in-picture placement
    int LeftRightPadding = 2;  // percent of the frame width
    int TopBottomPadding = 2;  // percent of the frame height
    int WidthRadio = 10;       // logo width, percent of the frame width (the files' spelling)

    // Element names of the path and the corner in one of the two file formats.
    struct Names {
        const char* path;
        const char* position;
    };
    static constexpr Names kSettingNames{"Path", "Position"};
    static constexpr Names kProjectNames{"CaptionPath", "Pos"};

    // Reads the fields present under element; a corner outside 0-3 becomes 0.
    void readXml(const tinyxml2::XMLElement* element, Names names);
    // Appends the five fields to element, in the files' order.
    void writeXml(tinyxml2::XMLElement* element, Names names) const;

    bool operator==(const CaptionItem&) const = default;
};
