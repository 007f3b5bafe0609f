#pragma once
// What the recorders tell the user when a device goes while recording.
inline constexpr const char* kScreenLostText = "录屏设备出错，之后的录制将没有画面";
inline constexpr const char* kCameraLostText = "摄像头已断开，之后的录制将没有摄像头画面";
inline constexpr const char* kSoundLostText = "音频设备已断开，之后的录制将没有声音";
// On the camera page the camera is the picture: the recording ends with it.
inline constexpr const char* kRecordedCameraLostText = "摄像头已断开，录制已停止";
