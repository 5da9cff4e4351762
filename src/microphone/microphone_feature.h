#pragma once

#include "app/feature.h"
#include "microphone/microphone.h"
#include "microphone/microphone_test.h"

#include <memory>

namespace tovrelin {

// Guards of start_microphone_test, then the test itself: refused while a
// local dictation, a cloud dictation or a meeting runs. Holds engine_gate and
// dictation_engine for the whole start.
Result<void> start_microphone_test_guarded(HalvenorState& state, Microphone& microphone, AppHandle& app);

// Registers list_input_devices, set_microphone_order, start_microphone_test
// and stop_microphone_test, and ends the test for a dictation start.
class MicrophoneFeature final : public Feature, public MicrophoneTest {
public:
    MicrophoneFeature(FeatureEnvironment& environment, CommandRegistry& registry, std::shared_ptr<platform::AudioBackend> backend, CaptureTimings timings = {});

    Result<void> stop_microphone_test() override { return m_microphone.stop_microphone_test(); }
    void discard_press_audio() override { m_microphone.discard_press_audio(); }

    // For the features that record.
    Microphone& microphone() { return m_microphone; }

private:
    Microphone m_microphone;
};

}
