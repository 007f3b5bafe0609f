#include "media/CaptionFilter.h"

#include <cstdio>
#include <cstring>

namespace {

// Escaping for a filter's option value: a backslash before the characters the option
// parser treats specially ("=" too, or a path like "/a=b.png" reads as an option name).
std::string EscapeOptionValue(const std::string& value) {
    std::string escaped;
    for (char c : value) {
        if (strchr("\\':= \t\r\n", c)) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Quoting for the graph description: everything between single quotes is taken as it is,
// and a single quote itself becomes '\''.
std::string QuoteForGraph(const std::string& value) {
    std::string quoted = "'";
    for (char c : value) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

}  // namespace

CaptionFilter::CaptionFilter(const VideoParams& picture, const std::string& logoPath, int x, int y)
    : VideoFilter(picture, picture) {
    std::string logo = QuoteForGraph(EscapeOptionValue(logoPath));
    char placement[64];
    snprintf(placement, sizeof placement, " [logo];[in][logo] overlay=%d:%d [out]", x, y);
    build("movie=" + logo + placement);
}
