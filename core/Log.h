#pragma once
// One small logger for every layer, writing to the standard error stream (there is no log
// file). Levels:
//   LogError   - something failed that the user will notice (a file not written, a device
//                not opened); always printed.
//   LogWarning - something unexpected that the program worked around; always printed.
//   LogInfo    - progress worth knowing when debugging; printed only when the environment
//                variable QUILLCAST_VERBOSE is set.
// Media pipeline failures also go to the media framework's own log at error level.

void LogError(const char* layer, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogWarning(const char* layer, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogInfo(const char* layer, const char* format, ...) __attribute__((format(printf, 2, 3)));
