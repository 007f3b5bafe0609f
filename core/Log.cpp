/*
 * Formats each message into a fixed buffer and writes it to stderr as one line, prefixed with the
 * level and layer; info lines appear only when QUILLCAST_VERBOSE is set.
 */
#include "core/Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Write(const char* level, const char* layer, const char* format, va_list args) {
    // One fprintf per line so lines of different threads do not interleave.
    char text[1024];
    // Messages longer than 1023 characters are cut off; vsnprintf always terminates the buffer.
    vsnprintf(text, sizeof text, format, args);
    fprintf(stderr, "quillcast %s [%s] %s\n", level, layer, text);
}

}  // namespace

void LogError(const char* layer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Write("error", layer, format, args);
    va_end(args);
}

void LogWarning(const char* layer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Write("warning", layer, format, args);
    va_end(args);
}

void LogInfo(const char* layer, const char* format, ...) {
    // Read once, on the first call; setting the variable later has no effect.
    static const bool verbose = getenv("QUILLCAST_VERBOSE") != nullptr;
    if (!verbose) return;
    va_list args;
    va_start(args, format);
    Write("info", layer, format, args);
    va_end(args);
}
