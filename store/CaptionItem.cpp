/*
 * Moves a logo placement to and from an XML element; Names pick the path and corner element names,
 * while the padding and width elements are named the same in both formats.
 */
#include "store/CaptionItem.h"

#include "store/Corner.h"
#include "store/XmlStore.h"

void CaptionItem::readXml(const tinyxml2::XMLElement* element, Names names) {
    XmlReadString(Path, element, names.path);
    XmlReadInt(Position, element, names.position);
    Position = ValidCorner(Position);
    XmlReadInt(LeftRightPadding, element, "LeftRightPadding");
    XmlReadInt(TopBottomPadding, element, "TopBottomPadding");
    XmlReadInt(WidthRadio, element, "WidthRadio");
}

void CaptionItem::writeXml(tinyxml2::XMLElement* element, Names names) const {
    XmlWriteString(element, names.path, Path);
    // Stored through ValidCorner too, so a corner set out of range in memory is written as 0.
    XmlWriteInt(element, names.position, ValidCorner(Position));
    XmlWriteInt(element, "LeftRightPadding", LeftRightPadding);
    XmlWriteInt(element, "TopBottomPadding", TopBottomPadding);
    XmlWriteInt(element, "WidthRadio", WidthRadio);
}
