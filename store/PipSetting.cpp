/*
 * Loads and saves where the camera picture sits over a screen recording, as four integers under
 * the root. Position passes through ValidCorner both when read and when written, so an in-memory
 * value set by a caller is filtered too before it reaches the file.
 */
#include "store/PipSetting.h"

#include <utility>

#include "store/Corner.h"
#include "store/XmlFileWriter.h"
#include "store/XmlStore.h"

PipSetting::PipSetting(std::string filePath) : filePath_(std::move(filePath)) {
    tinyxml2::XMLDocument document;
    const tinyxml2::XMLElement* root = XmlLoadRoot(document, filePath_);
    if (!root) return;
    XmlReadInt(Position, root, "Position");
    Position = ValidCorner(Position);
    XmlReadInt(LeftRightPadding, root, "LeftRightPadding");
    XmlReadInt(TopBottomPadding, root, "TopBottomPadding");
    XmlReadInt(WidthRatio, root, "WidthRatio");
}

bool PipSetting::Save() const {
    XmlFileWriter writer(filePath_);
    tinyxml2::XMLElement* root = writer.addRoot("ParamSetting");
    XmlWriteInt(root, "Position", ValidCorner(Position));
    XmlWriteInt(root, "LeftRightPadding", LeftRightPadding);
    XmlWriteInt(root, "TopBottomPadding", TopBottomPadding);
    XmlWriteInt(root, "WidthRatio", WidthRatio);
    return writer.Save();
}
