// Records a corner of the screen until it is killed: what a crash or a power cut does to a
// recording in progress. Usage: record_child OUTPUT.mp4 (prints "recording" once started).
#include <chrono>
#include <cstdio>
#include <thread>

extern "C" {
#include <libavdevice/avdevice.h>
}

#include "record/DSRecorder.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    avdevice_register_all();
    auto* recorder = new DSRecorder(argv[1], "", "");
    recorder->cropWidth = 640;
    recorder->cropHeight = 360;
    if (!recorder->start()) {
        std::fprintf(stderr, "%s\n", recorder->errorMessage.c_str());
        return 1;
    }
    recorder->resume();
    std::printf("recording\n");
    std::fflush(stdout);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
