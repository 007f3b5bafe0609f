/*
 * Finds the external converter tool, preferring an executable file beside the program over the
 * bare name, and runs it with an argument text that SplitCommandLine splits into separate
 * arguments. It also builds the argument texts for thumbnails and scaled logos, quoting each path
 * so that it comes through the split unchanged. MakeThumbnail chains the steps: it creates the
 * image's folder, builds the thumbnail arguments and runs the tool.
 */
#include "media/ConverterTool.h"

#include <filesystem>

#include "app/Folders.h"
#include "app/PathUtil.h"
#include "app/TextUtil.h"
#include "core/Log.h"
#include "platform/Process.h"

namespace fs = std::filesystem;

namespace {

// True only for a regular file with at least one execute bit set for owner, group or others; a
// status error, a missing file or a folder gives false.
bool IsExecutableFile(const std::string& path) {
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (ec || !fs::is_regular_file(status)) return false;
    const fs::perms exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    return (status.permissions() & exec) != fs::perms::none;
}

// A path inside double quotes, escaped so that SplitCommandLine gives it back unchanged:
// backslashes before a quote or before the closing quote are doubled, quotes get one.
std::string Quote(const std::string& path) {
    std::string quoted = "\"";
    size_t backslashes = 0;
    // Backslashes are only counted here; what follows decides whether they are doubled. Example:
    // a\"b becomes "a\\\"b", since the single backslash before the quote turns into three
    // backslashes and the quote.
    for (char c : path) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            quoted.append(2 * backslashes + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    // Trailing backslashes are doubled so that the closing quote still ends the argument: a path
    // ending in one backslash becomes "dir\\".
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

}  // namespace

std::string ConverterToolPath() {
    std::string moduleDir = GetModuleDir();
    if (moduleDir.empty()) return "ffmpeg";  // never "/ffmpeg" by accident
    std::string beside = moduleDir + "/ffmpeg";
    // When there is no executable file beside the program, the bare name goes to
    // RunProcessAndWait, which does the lookup.
    return IsExecutableFile(beside) ? beside : "ffmpeg";
}

bool RunConverterTool(const std::string& arguments) {
    std::string tool = ConverterToolPath();
    int exitStatus = 0;
    // A start failure is logged as an error and gives false. A nonzero exit is only logged as a
    // warning together with the arguments and still gives true, so callers must check the output
    // file themselves.
    if (!RunProcessAndWait(tool, SplitCommandLine(arguments), &exitStatus)) {
        LogError("media", "cannot start the converter tool \"%s\"", tool.c_str());
        return false;
    }
    if (exitStatus != 0)
        LogWarning("media", "converter tool ended with %d: %s", exitStatus, arguments.c_str());
    return true;
}

std::string ThumbnailArguments(const std::string& videoPath, int width, int height,
                               const std::string& imagePath) {
    return "-i " + Quote(videoPath) + " -y -f image2 -s " + IntToString(width) + "*" +
           IntToString(height) + " -vframes 1 " + Quote(imagePath);
}

std::string ScaledLogoArguments(const std::string& logoPath, int width, int height,
                                const std::string& fileName) {
    return "-y -i " + Quote(logoPath) + " -s " + IntToString(width) + "x" + IntToString(height) +
           " " + Quote(GetCacheDir() + "/" + fileName);
}

// Example: id 7 gives editCaption7.png in the cache folder.
std::string EditCaptionFileName(int editItemId) {
    return "editCaption" + IntToString(editItemId) + ".png";
}

bool MakeThumbnail(const std::string& videoPath, int width, int height,
                   const std::string& imagePath) {
    CreateDirectories(GetParentDir(imagePath));
    return RunConverterTool(ThumbnailArguments(videoPath, width, height, imagePath));
}
