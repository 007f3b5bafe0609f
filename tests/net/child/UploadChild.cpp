// Uploads one file as the program would after a start: a new, failed or finished task is
// started, a task that was sending when its process died (loaded as paused) is resumed.
// The resume tests kill this process at random moments.
// Usage: net_upload_child ENDPOINT ACCOUNT PASSWORD FILE
// Exit status: 0 completed, 1 failed, 2 bad arguments or login refused.
#include "net/LoginInfo.h"
#include "net/PlatformApi.h"
#include "net/UploadManager.h"

#include <chrono>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    SetDefaultPlatformEndpoint(argv[1]);
    GetLoginInfo().setCredentials(argv[2], argv[3], 0, 0);
    if (GetLoginInfo().login() != kPlatformSuccess) return 2;
    UploadTask* task = GetUploadManager().getOrCreateTask(argv[4]);
    if (task->status() == kTaskPaused) task->resume();
    else if (task->status() != kTaskCompleted) task->execute(1);
    for (;;) {
        if (task->status() == kTaskCompleted) return 0;
        if (task->status() == kTaskFailed) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
