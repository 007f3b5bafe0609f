#pragma once
// The external converter tool (the ffmpeg command) that makes thumbnails and scales logos.
#include <string>

// The tool: "ffmpeg" in the program's own folder when there is one, else the system's.
std::string ConverterToolPath();

// Runs the tool with a one-string argument text (quoted as a Windows command line, see
// SplitCommandLine) and waits for it without time limit. True when it was started and has
// ended, whatever its exit code; false when it could not be started. Blocks the calling
// thread: run it from background work.
bool RunConverterTool(const std::string& arguments);

// Argument texts of the program's uses. Paths are quoted; a quote or backslash inside a
// path is escaped so that the tool receives the path unchanged.
// A width x height image of the video's first frame.
std::string ThumbnailArguments(const std::string& videoPath, int width, int height,
                               const std::string& imagePath);
// The logo scaled to width x height into GetCacheDir() + "/" + fileName.
std::string ScaledLogoArguments(const std::string& logoPath, int width, int height,
                                const std::string& fileName);

// File names of scaled logos in the cache folder: the settings preview's, and a generation's.
inline constexpr const char* kPreviewCaptionFileName = "fitCaption.png";
std::string EditCaptionFileName(int editItemId);

// Creates the image's folder (with missing parents), then runs the tool with
// ThumbnailArguments. The result is RunConverterTool's; check that the image exists.
bool MakeThumbnail(const std::string& videoPath, int width, int height,
                   const std::string& imagePath);
