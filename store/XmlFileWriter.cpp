/*
 * Keeps a tinyxml2 document that starts with its declaration; callers append the root, and Save
 * prints it and writes it whole through WriteFileAtomically.
 */
#include "store/XmlFileWriter.h"

#include <utility>

#include "store/AtomicWrite.h"

XmlFileWriter::XmlFileWriter(std::string path) : path_(std::move(path)) {
    document_.InsertEndChild(document_.NewDeclaration("xml version=\"1.0\" encoding=\"utf-8\""));
}

tinyxml2::XMLElement* XmlFileWriter::addRoot(const char* name) {
    return document_.InsertEndChild(document_.NewElement(name))->ToElement();
}

std::string XmlFileWriter::text() const {
    tinyxml2::XMLPrinter printer;
    document_.Print(&printer);
    // CStrSize counts the closing null; subtracting one keeps it out of the string.
    return std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1));
}

bool XmlFileWriter::Save() const { return WriteFileAtomically(path_, text()); }
