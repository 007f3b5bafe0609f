#pragma once
// Running another program and waiting for it.
#include <string>
#include <vector>

// Splits a one-string command line into arguments the way Windows programs read theirs:
// blanks separate arguments outside double quotes; quotes group and are removed; a quote
// preceded by backslashes keeps half of them (rounded down) and is literal when their
// count is odd; other backslashes are literal. So "-i \"/a b/c.mp4\"" gives
// {"-i", "/a b/c.mp4"}.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// Starts program (a path, or a bare name looked up in PATH) with the arguments, its
// standard streams on /dev/null, no other inherited descriptors, the caller's environment
// and folder; then waits without time limit. False when it could not be started; otherwise
// true, with its exit status (or 128 + signal when killed) in *exitStatus when given.
// Blocks the calling thread.
bool RunProcessAndWait(const std::string& program, const std::vector<std::string>& arguments,
                       int* exitStatus = nullptr);

// Starts program as RunProcessAndWait does but does not wait: it runs on by itself and
// may outlive this process. False when it could not be started.
bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments);
