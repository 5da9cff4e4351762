#pragma once

#include "app/command_registry.h"
#include "app/feature.h"
#include "meeting_capture/meeting_lifecycle.h"

#include <memory>

namespace tovrelin::meeting_capture {

// The meeting commands `start_meeting_capture`, `stop_meeting_capture` and
// `cancel_meeting_capture`, and the start-up sweep of the temporary
// recordings an earlier run left.
class MeetingCaptureFeature final : public Feature {
public:
    struct Uses {
        std::unique_ptr<MeetingSourceStarter> sources;
        std::unique_ptr<MeetingTranscriber> transcriber;
        TrayTooltip& tray_tooltip;
    };

    MeetingCaptureFeature(CommandRegistry& registry, MeetingPlaces places, Uses uses);

    // The set-up step's sweep: a leftover that cannot be deleted is logged and
    // the start-up goes on (the next start-up tries again). Main thread.
    void sweep_at_startup();

private:
    std::unique_ptr<MeetingSourceStarter> m_sources;
    std::unique_ptr<MeetingTranscriber> m_transcriber;
    MeetingServices m_services;
};

}
