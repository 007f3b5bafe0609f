#pragma once
// Reading and writing the program's XML store files. Every field of a store is a child
// element whose only content is the value as text; no attributes are used.
#include <tinyxml2.h>

#include <cstdint>
#include <string>

// The first child element of parent with that name, or null (also for a null parent).
tinyxml2::XMLElement* XmlFindElement(tinyxml2::XMLElement* parent, const char* name);
const tinyxml2::XMLElement* XmlFindElement(const tinyxml2::XMLElement* parent, const char* name);

// When the element exists: sets value from its text and returns true. Numbers are read as
// decimal with an optional sign after leading spaces, stopping at the first non-digit; no
// text or no digits give 0, values past the type's range give its limit. When the element
// is missing, value keeps what it held and the result is false.
bool XmlReadInt(int& value, const tinyxml2::XMLElement* parent, const char* name);
bool XmlReadInt64(int64_t& value, const tinyxml2::XMLElement* parent, const char* name);
// The decimal value of the element's own text, read as above (0 for a null element).
int XmlElementInt(const tinyxml2::XMLElement* element);
// The same for text: an element without text gives an empty string.
bool XmlReadString(std::string& value, const tinyxml2::XMLElement* parent, const char* name);

// Append a child element holding the value as text (integers in decimal).
tinyxml2::XMLElement* XmlWriteInt(tinyxml2::XMLElement* parent, const char* name, int value);
tinyxml2::XMLElement* XmlWriteInt64(tinyxml2::XMLElement* parent, const char* name, int64_t value);
tinyxml2::XMLElement* XmlWriteString(tinyxml2::XMLElement* parent, const char* name,
                                     const std::string& text);

// Parses the file into document and returns its first element, whatever its name; null
// when the file cannot be read or parsed or holds no element.
tinyxml2::XMLElement* XmlLoadRoot(tinyxml2::XMLDocument& document, const std::string& path);
