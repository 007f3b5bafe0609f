// Program entry: refuse a second instance, start the UI toolkit, initialise the libraries
// once, run the main window until it closes.
extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}
#include <SDL2/SDL.h>
#include <curl/curl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/InstanceLock.h"
#include "net/PlatformApi.h"
#include "platform/OutputFile.h"
#include "platform/SingleInstance.h"
#include "record/RecordingRecovery.h"
#include "store/DataStore.h"
#include "store/ParamSetting.h"
#include "ui/DesktopApp.h"

namespace {

const char kProductTitle[] = "Quillcast";

void InitMediaFramework() {
    // Only pipeline failures belong on the terminal, not every encoder's statistics.
    av_log_set_level(AV_LOG_ERROR);
    avdevice_register_all();
    avformat_network_init();
}

// A school running its own course platform names it in the settings file.
void UseConfiguredPlatform() {
    const std::string& endpoint = DataStore::instance().paramSetting().PlatformEndpoint;
    if (endpoint.rfind("http://", 0) == 0 || endpoint.rfind("https://", 0) == 0)
        SetDefaultPlatformEndpoint(endpoint);
    else if (!endpoint.empty())
        fprintf(stderr, "PlatformEndpoint ignored: not an http(s) address: %s\n", endpoint.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    SingleInstanceLock instance(InstanceLockPath());
    // The toolkit comes first: it owns the display connection that every window uses, and
    // a refused start needs it for its message.
    DesktopApp desktop(argc, argv);
    if (instance.heldElsewhere()) {
        desktop.ShowStartupMessage(kProductTitle, "Quillcast已经在运行");
        return 0;
    }
    InitMediaFramework();
    TreatFileSizeLimitAsWriteError();
    // SDL would otherwise turn SIGTERM into an event nobody reads, and the desktop could not
    // end the program at logout.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_EVERYTHING) != 0) fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    curl_global_init(CURL_GLOBAL_ALL);
    UseConfiguredPlatform();
    // Before anything can record again: recordings cut short by a crash or a power cut.
    std::vector<std::string> recovered = RecoverInterruptedRecordings();
    if (!recovered.empty())
        desktop.ShowStartupMessage(kProductTitle, RecoveryMessage(recovered).c_str());
    desktop.Run();
    // The media framework, SDL and libcurl stay initialised until the process ends.
    return 0;
}
