#pragma once
// Showing a presentation full screen for a recording: LibreOffice Impress runs the chosen
// file as a slide show, started detached (it outlives the recording; the user ends it).
#include <string>

// False when no office suite could be started.
bool StartSlideShow(const std::string& presentationPath);
