#pragma once

#include "app/result.h"

namespace tovrelin {

// Ends a running microphone test so that a recording can take the microphone.
// Provided by the microphone feature; used by the dictation start.
class MicrophoneTest {
public:
    virtual ~MicrophoneTest() = default;

    // Any thread; blocks while the test's capture stops on the sound server.
    // None running is fine; microphoneTestUnavailable.
    virtual Result<void> stop_microphone_test() = 0;
    // Drops unheard the audio a press kept for a dictation that then did not
    // start (refused or cancelled). Any thread; nothing kept is fine.
    virtual void discard_press_audio() {}
};

// Without a microphone feature no test can run: nothing to stop.
class NoMicrophoneTest final : public MicrophoneTest {
public:
    Result<void> stop_microphone_test() override { return {}; }
};

}
