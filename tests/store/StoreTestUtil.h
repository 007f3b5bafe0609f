#pragma once
// Small helpers of the store tests: whole files in and out.
#include <fstream>
#include <sstream>
#include <string>

#include "app/Folders.h"
#include "tests/support/TestEnv.h"

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A file of the setting folder.
inline std::string SettingFile(const std::string& name) { return GetSettingDir() + "/" + name; }

// The declaration every store file starts with.
inline const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
