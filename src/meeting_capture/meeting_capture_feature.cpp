/*
 * Registers the three meeting commands, each a thin call into the lifecycle functions with the
 * shared state and this feature's services. Also removes temporary recordings left by an earlier
 * run.
 */
#include "meeting_capture/meeting_capture_feature.h"

#include "app/log.h"

namespace tovrelin::meeting_capture {

// m_services holds references to *m_sources and *m_transcriber, so those pointers must be
// initialised first, as their declaration order makes them. The command bodies capture this, so
// the feature must outlive the registry's use of them.
MeetingCaptureFeature::MeetingCaptureFeature(CommandRegistry& registry, MeetingPlaces places, Uses uses)
    : m_sources(std::move(uses.sources))
    , m_transcriber(std::move(uses.transcriber))
    , m_services { *m_sources, *m_transcriber, uses.tray_tooltip, std::move(places) }
{
    registry.set("start_meeting_capture", [this](CommandContext& context) -> CommandResult {
        auto started = start_meeting_capture(context.state, m_services, context.app, context.args.text("id"), context.args.flag("keepAudio"), context.args.text("source"));
        if (!started)
            return std::move(started).error();
        return Json(nullptr);
    });
    registry.set("stop_meeting_capture", [this](CommandContext& context) -> CommandResult {
        auto recording = stop_meeting_capture(context.state, m_services);
        if (!recording)
            return std::move(recording).error();
        return recording->to_json();
    });
    registry.set("cancel_meeting_capture", [this](CommandContext& context) -> CommandResult {
        auto cancelled = cancel_meeting_capture(context.state, m_services);
        if (!cancelled)
            return std::move(cancelled).error();
        return Json(nullptr);
    });
}

void MeetingCaptureFeature::sweep_at_startup()
{
    if (auto swept = sweep_meeting_temp_files(m_services.places.temp_dir); !swept)
        log_line("meeting", "a temporary recording of an earlier run stays: " + swept.error().text());
}

}
