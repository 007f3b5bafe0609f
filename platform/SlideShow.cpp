#include "platform/SlideShow.h"

#include "platform/Process.h"

bool StartSlideShow(const std::string& presentationPath) {
    const std::vector<std::string> arguments = {"--nologo", "--norestore", "--show", presentationPath};
    // Debian installs "soffice"; some installs only have the "libreoffice" launcher.
    for (const char* program : {"soffice", "libreoffice"})
        if (StartDetachedProcess(program, arguments)) return true;
    return false;
}
