#pragma once
// The messages of the recorder's thread. Frame messages carry a converted frame that the
// message owns; the others carry nothing.
enum RecorderMessage {
    kScreenFrame = 0,   // screen picture in the writer's size, YUV 4:2:0
    kCameraFrame = 1,   // camera picture in the picture-in-picture size, YUV 4:2:0
    kAudioFrame = 2,    // sound in the writer's format
    kSecondAudioFrame = 3,  // sound of the second sound device, in the writer's format
    kFinish = 4,        // posted by stop: close the file and list it in the record history
    kResumeClock = 5,   // first start after the countdown, and every resume
    kPauseClock = 6,    // pause, and stop just before kFinish
};
