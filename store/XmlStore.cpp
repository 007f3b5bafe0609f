/*
 * Reads and writes store fields as child elements of a parent. Reads look up the first child of
 * that name, then either parse its text as a saturating decimal or copy it as a string; a missing
 * element leaves the output alone and returns false. Writes append a new child and set its text,
 * with integers going through std::to_string. XmlLoadRoot parses a whole file and hands back its
 * first element for the reads to start from.
 */
#include "store/XmlStore.h"

#include <cctype>
#include <limits>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

// atoi-like decimal reading that saturates instead of overflowing.
template <class Int>
Int ParseDecimal(const char* text) {
    // Null text, which GetText gives for an element with no text, reads as 0.
    if (!text) return 0;
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    const Int limit = negative ? std::numeric_limits<Int>::min() : std::numeric_limits<Int>::max();
    Int value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        int digit = *text - '0';
        // Accumulate towards the sign so that the minimum itself is reachable.
        if (negative) {
            // Division truncates towards zero, so for "-2147483648" the last step checks
            // -214748364 against (-2147483648 + 8) / 10 = -214748364, passes and lands exactly on
            // the minimum; one more digit would return the limit.
            if (value < (limit + digit) / 10) return limit;
            value = value * 10 - digit;
        } else {
            // For "2147483648": before the final 8 the value is 214748364, which is above
            // (2147483647 - 8) / 10 = 214748363, so the maximum is returned.
            if (value > (limit - digit) / 10) return limit;
            value = value * 10 + digit;
        }
    }
    return value;
}

template <class Int>
bool ReadInteger(Int& value, const XMLElement* parent, const char* name) {
    const XMLElement* element = XmlFindElement(parent, name);
    if (!element) return false;
    value = ParseDecimal<Int>(element->GetText());
    return true;
}

}  // namespace

XMLElement* XmlFindElement(XMLElement* parent, const char* name) {
    return parent ? parent->FirstChildElement(name) : nullptr;
}

const XMLElement* XmlFindElement(const XMLElement* parent, const char* name) {
    return parent ? parent->FirstChildElement(name) : nullptr;
}

bool XmlReadInt(int& value, const XMLElement* parent, const char* name) {
    return ReadInteger(value, parent, name);
}

bool XmlReadInt64(int64_t& value, const XMLElement* parent, const char* name) {
    return ReadInteger(value, parent, name);
}

int XmlElementInt(const XMLElement* element) {
    return element ? ParseDecimal<int>(element->GetText()) : 0;
}

bool XmlReadString(std::string& value, const XMLElement* parent, const char* name) {
    const XMLElement* element = XmlFindElement(parent, name);
    if (!element) return false;
    const char* text = element->GetText();
    value = text ? text : "";
    return true;
}

XMLElement* XmlWriteInt(XMLElement* parent, const char* name, int value) {
    return XmlWriteString(parent, name, std::to_string(value));
}

XMLElement* XmlWriteInt64(XMLElement* parent, const char* name, int64_t value) {
    return XmlWriteString(parent, name, std::to_string(value));
}

XMLElement* XmlWriteString(XMLElement* parent, const char* name, const std::string& text) {
    XMLElement* element = parent->InsertNewChildElement(name);
    // An empty value stays an empty element rather than an element with an empty text node.
    if (!text.empty()) element->SetText(text.c_str());
    return element;
}

XMLElement* XmlLoadRoot(XMLDocument& document, const std::string& path) {
    if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) return nullptr;
    return document.FirstChildElement();
}
