#pragma once
// What happens to a recording file that was not finished normally: one cut short by a
// write error, or one left by a crash or a power cut and found at the next start.
#include <string>
#include <vector>

// Moves an unfinished recording to its final name, or, when that is taken, to the name with
// "(恢复)" before the extension (then "(恢复2)", ...). A file with nothing playable in it
// is removed. The name it now has, or empty when it was removed or could not be moved.
std::string KeepUnfinishedRecording(const std::string& tempPath, const std::string& finalPath);

// At start-up, before any recording can begin: every recording of the journal whose file
// is still there is kept (as above) and added to the record history, and its entry dropped.
// Only the writer's own temporary files that start as an MP4 are touched; an entry naming
// anything else is dropped and its file left alone. An entry stays in the journal while its
// file is held by a live writer (another program's recording) or while its folder is
// missing (a removable medium not plugged in). The names of the recovered files, for the
// user.
std::vector<std::string> RecoverInterruptedRecordings();

// The message for the user after a recovery: "上次录制意外中断，已恢复录制文件：" and the
// file names, one per line.
std::string RecoveryMessage(const std::vector<std::string>& recoveredPaths);
