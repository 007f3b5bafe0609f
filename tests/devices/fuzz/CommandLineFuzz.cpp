// Any path quoted into a converter argument text must come back from the command-line split
// as one unchanged argument, and the split must survive any text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "media/ConverterTool.h"
#include "platform/Process.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    SplitCommandLine(text);
    if (text.find('\0') != std::string::npos) return 0;  // no C string holds one
    std::vector<std::string> split = SplitCommandLine(ThumbnailArguments(text, 1, 2, text));
    if (split.size() != 10 || split[1] != text || split[9] != text) abort();
    return 0;
}
