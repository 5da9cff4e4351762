#pragma once

#include "app/app_handle.h"

namespace tovrelin {

// The speaker mute that a dictation may begin. Provided by the output-mute
// feature; used by local dictation at its stop and cancel.
class OutputMute {
public:
    virtual ~OutputMute() = default;

    // Ends the mute of the dictation, if one began; a failure is emitted as
    // `output-mute-failed` through `app`, never answered. Any thread; blocks
    // on the sound server, bounded.
    virtual void end_output_mute_or_notify(AppHandle& app) = 0;
};

// Until the output-mute feature exists no mute can have begun.
class NoOutputMute final : public OutputMute {
public:
    void end_output_mute_or_notify(AppHandle&) override {}
};

}
