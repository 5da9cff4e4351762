#pragma once

#include "app/app_handle.h"
#include "app/dictation_types.h"
#include "app/result.h"
#include "cloud_dictation/cloud_dictation_stop.h"
#include "microphone/microphone.h"

namespace tovrelin::cloud_dictation {

// The bodies of a cloud dictation over the slot that the caller holds under
// the `cloud_dictation` lock: a metered microphone capture (with its
// `dictation-signal` events) and the audio feed that emits
// `cloud-audio-chunk` every 200 ms. Transcribes nothing itself.
class CloudDictation final : public CloudDictationStop {
public:
    // `microphone` outlives this object.
    explicit CloudDictation(Microphone& microphone);

    // dictationAlreadyRunning when the slot runs, the capture's errors, or
    // cloudAudioStreamStartFailed; on failure the slot is unchanged. Emits
    // `dictation-state` "recording" on success. Blocks on the sound server,
    // bounded.
    Result<void> start_stream(CloudDictationSlot& cloud, AppHandle& app);

    void stop_cloud_dictation(CloudDictationSlot& cloud) override;
    void cancel_cloud_dictation(CloudDictationSlot& cloud) override;

private:
    Microphone& m_microphone;
};

}
