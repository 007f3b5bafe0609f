#pragma once
#include <string>

// Work the user started (a recording, a generation, an upload) that failed or lost part of
// its result after it had begun. Sent with the EngineFailed broadcast, always on the UI
// thread; the object lives only while the broadcast is delivered, so receivers copy it.
struct EngineFailure {
    enum Source {
        kRecording = 0,   // the screen or camera recorder
        kGeneration = 1,  // an EditTask
        kUpload = 2,      // an UploadTask
    };
    Source source = kRecording;
    std::string message;  // a sentence for the user, in the program's language
    std::string path;     // the file concerned, empty when none
};

// Sends EngineFailed on the UI thread (now when called there, else posted) with a copy of
// the failure. Any thread.
void ReportEngineFailure(EngineFailure failure);
