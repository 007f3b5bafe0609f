#pragma once
// The desktop front end as seen from the program entry; no Qt in this header.

// Shows a message box before any window exists (the refused second start).
void ShowStartupMessage(int argc, char** argv, const char* caption, const char* text);

// Creates the toolkit's application and the main window, runs it until it closes.
// Returns the exit status of the message loop.
int RunDesktop(int argc, char** argv);
