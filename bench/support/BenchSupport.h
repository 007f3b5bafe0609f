#pragma once
// What every benchmark program needs around the measured work.
#include <string>

// Runs a command through /bin/sh; true when it exited with status 0.
bool RunCommand(const std::string& command);
// What a command printed on standard output, without trailing line breaks.
std::string CaptureCommand(const std::string& command);
// User + system CPU seconds of RUSAGE_SELF or RUSAGE_CHILDREN so far.
double CpuSeconds(int who);
// Peak resident memory of RUSAGE_SELF or RUSAGE_CHILDREN, in MiB.
long PeakMegabytes(int who);
// A fresh temporary folder; HOME and the XDG folders point into it, so a benchmark never
// touches a real user's settings. Empty when it cannot be made.
std::string MakeBenchHome();
