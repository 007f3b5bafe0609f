// Uploads one file and waits: the resume test kills this process in the middle of it.
// Usage: net_upload_child ENDPOINT ACCOUNT PASSWORD FILE
// Exit status: 0 completed, 1 failed, 2 bad arguments or login refused.
#include "net/LoginInfo.h"
#include "net/PlatformApi.h"
#include "net/UploadManager.h"

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    SetDefaultPlatformEndpoint(argv[1]);
    GetLoginInfo().setCredentials(argv[2], argv[3], 0, 0);
    if (GetLoginInfo().login() != kPlatformSuccess) return 2;
    UploadTask* task = GetUploadManager().getOrCreateTask(argv[4]);
    task->execute(1);
    for (;;) {
        if (task->status() == kTaskCompleted) return 0;
        if (task->status() == kTaskFailed) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
