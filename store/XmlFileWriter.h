#pragma once
#include <tinyxml2.h>

#include <string>

// Builds one store file: a document that starts with the declaration (version "1.0",
// encoding "utf-8"); the caller adds the root and its fields, then saves. The text is
// tinyxml2's standard printing: one element per line, four spaces per level, a text-only
// element on one line, UTF-8 without a byte-order mark.
class XmlFileWriter {
public:
    explicit XmlFileWriter(std::string path);

    tinyxml2::XMLDocument& document() { return document_; }
    // Appends the root element after the declaration.
    tinyxml2::XMLElement* addRoot(const char* name);
    // The whole file as it will be written.
    std::string text() const;
    // Writes over the file at the path in one step (WriteFileAtomically): on failure the
    // old file stays as it was. Callers that must stay silent ignore the result.
    bool Save() const;

private:
    std::string path_;
    tinyxml2::XMLDocument document_;
};
