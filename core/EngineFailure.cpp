#include "core/EngineFailure.h"

#include "core/BroadcastCenter.h"
#include "core/Log.h"
#include "core/UiDispatcher.h"

void ReportEngineFailure(EngineFailure failure) {
    // Also in the log: a failure may happen with no window listening (tests, shutdown).
    LogError("engine", "%s%s%s", failure.message.c_str(), failure.path.empty() ? "" : ": ",
             failure.path.c_str());
    RunOnUiThread([failure = std::move(failure)]() mutable {
        BroadcastCenter::instance().Send(EngineFailed, &failure);
    });
}
