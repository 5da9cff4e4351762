#pragma once

#include "app/dictation_types.h"
#include "app/poisonable_mutex.h"

#include <atomic>
#include <optional>
#include <variant>

namespace tovrelin {

// The one shared state of the native side, built at start-up and reached by
// every command. Locks held together are taken in this order: engine_gate,
// dictation_engine, then one of cloud_dictation, meeting_capture,
// file_transcriptions or insertion_target at a time.
struct HalvenorState {
    PoisonableMutex<MeetingCaptureSlot> meeting_capture;
    PoisonableMutex<DictationEngine> dictation_engine;
    PoisonableMutex<CloudDictationSlot> cloud_dictation;
    PoisonableMutex<std::optional<CapturedTarget>> insertion_target;
    PoisonableMutex<FileTranscriptionRegistry> file_transcriptions;
    PoisonableMutex<std::monostate> engine_gate;
    std::atomic<bool> whisper_installing { false };
    std::atomic<bool> meeting_finalizing { false };
};

}
