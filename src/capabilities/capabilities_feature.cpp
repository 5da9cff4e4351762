/*
 * Answers runtime_capabilities as a JSON object. Most keys are fixed to true on this platform. The
 * two flags in RuntimeCapabilities come from callbacks: the shortcut answer is cached in
 * m_global_shortcuts after the first call, and diarization is asked on every call.
 */
#include "capabilities/capabilities_feature.h"

namespace tovrelin::capabilities {

Json runtime_capabilities_json(RuntimeCapabilities const& capabilities)
{
    Json answer = Json::object();
    answer["platform"] = "linux";
    answer["microphoneCapture"] = true;
    answer["cloudCapture"] = true;
    answer["localWhisper"] = true;
    answer["globalShortcuts"] = capabilities.global_shortcuts;
    answer["meetingDiarization"] = capabilities.meeting_diarization;
    answer["systemAudioCapture"] = true;
    return answer;
}

CapabilitiesFeature::CapabilitiesFeature(CommandRegistry& registry, std::function<bool()> global_shortcuts_available, std::function<bool()> meeting_diarization_available)
    : m_global_shortcuts_available(std::move(global_shortcuts_available))
    , m_meeting_diarization_available(std::move(meeting_diarization_available))
{
    registry.set("runtime_capabilities", [this](CommandContext&) -> CommandResult {
        // The optional also keeps a false answer, so the callback runs only once.
        if (!m_global_shortcuts)
            m_global_shortcuts = m_global_shortcuts_available();
        return runtime_capabilities_json({ *m_global_shortcuts, m_meeting_diarization_available() });
    });
}

}
