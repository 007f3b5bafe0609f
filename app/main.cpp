// Program entry: refuse a second instance, initialise the libraries once, run the main
// window until it closes.
extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}
#include <SDL2/SDL.h>
#include <curl/curl.h>

#include "app/Folders.h"
#include "platform/SingleInstance.h"
#include "platform/SystemPaths.h"
#include "ui/DesktopApp.h"

namespace {

const char kProductTitle[] = "Quillcast";

std::string LockFilePath() {
    std::string runtime = RuntimeDir();
    return (runtime.empty() ? GetCacheDir() : runtime) + "/Quillcast.lock";
}

void InitMediaFramework() {
    avdevice_register_all();
    avformat_network_init();
}

}  // namespace

int main(int argc, char** argv) {
    SingleInstanceLock instance(LockFilePath());
    if (!instance.acquired()) {
        ShowStartupMessage(argc, argv, kProductTitle, "Quillcast已经在运行");
        return 0;
    }
    InitMediaFramework();
    if (SDL_Init(SDL_INIT_EVERYTHING) != 0) fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    curl_global_init(CURL_GLOBAL_ALL);
    RunDesktop(argc, argv);
    // The media framework, SDL and libcurl stay initialised until the process ends.
    return 0;
}
