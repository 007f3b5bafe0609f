#pragma once

// The event keys of the broadcast center. The object passed with each key is noted beside it.
enum BroadcastFilter {
    LoginSucceeded = 2,          // none
    LoginFailed = 3,             // none
    LoggedOut = 4,               // none
    CloseAllWindows = 5,         // none
    HideWindows = 6,             // a window, or none for every window
    ShowWindows = 7,             // a window, or none for every window
    StartRecord = 8,             // the recorder of a new recording, or none to resume
    RecordStarted = 9,           // none
    PauseRecord = 10,            // none
    RecordResumed = 11,          // none
    StopRecord = 12,             // none
    ShowAreaFrame = 13,          // heap rectangle {left, top, width, height}; receiver deletes it
    HideAreaFrame = 14,          // none
    RecordHistoryChanged = 15,   // the new entry's ID carried in the pointer
    EditHistoryChanged = 16,     // none
    TimelineEdited = 18,         // none
    TimelineMoved = 19,          // none
    InsertHead = 20,             // VideoInfo of the head clip
    InsertTail = 21,             // VideoInfo of the tail clip
    SetCaption = 22,             // CaptionItem, or none to remove the logo
    HeadSlotChanged = 23,        // head slot index 0-3
    TailSlotChanged = 24,        // tail slot index 0-3
    HeadTailSettingChanged = 25, // none
    CaptionSettingChanged = 26,  // none
    EngineFailed = 40,           // EngineFailure, valid during delivery only; sent on the UI thread
    // 17 and 27 are the editor's own (ui/editor/MediaEditorController.h).
    RecordingSaved = 41,         // SavedRecording, valid during delivery only; sent on the UI thread
    GenerationFinished = 42,     // std::string, the finished video's path, valid during delivery only; UI thread
};
