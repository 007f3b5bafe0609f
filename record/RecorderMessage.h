#pragma once
// The messages of the recorder's thread. Frame messages carry a converted frame, stamped on
// the recording clock, that the message owns; kFinish carries nothing. Pause and resume
// come as closures carrying the instant of the click.
enum RecorderMessage {
    kScreenFrame = 0,   // screen picture in the writer's size, YUV 4:2:0
    kCameraFrame = 1,   // camera picture in the picture-in-picture size, YUV 4:2:0
    kAudioFrame = 2,    // sound in the writer's format
    kSecondAudioFrame = 3,  // sound of the second sound device, in the writer's format
    kFinish = 4,        // posted by stop: close the file and list it in the record history
};
