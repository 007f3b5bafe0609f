#pragma once
// The desktop front end as seen from the program entry; no Qt in this header.
#include <memory>

class DesktopApp {
public:
    // Starts the toolkit (the program's one application object). argc must outlive it.
    DesktopApp(int& argc, char** argv);
    ~DesktopApp();

    // A message box before any window exists (the refused second start).
    void ShowStartupMessage(const char* caption, const char* text);
    // Sets up the skins' style and the program's own controls, creates the main window and
    // runs it until it closes. Returns 0.
    int Run();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Registers the program's own controls with the toolkit's control factory.
void RegisterProgramControls();
