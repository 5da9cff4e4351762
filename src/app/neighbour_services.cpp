/*
 * Builds the fallback seams that start-up replaces as each feature is built. Seams that would act
 * through a missing feature answer feature_not_available, while the cancel and stop seams still
 * reset the locked record they are handed, so a busy guard can always leave it idle.
 */
#include "app/neighbour_services.h"

namespace tovrelin {

NeighbourServices NeighbourServices::unavailable()
{
    NeighbourServices services;
    // No microphone test can run without its feature: nothing to stop.
    services.stop_microphone_test = [] { return Result<void>(); };
    services.capture_foreground_target = [] { return std::optional<CapturedTarget>(); };
    // With no feature to ask, the focused application is taken straight from the target's own
    // title and executable.
    services.focused_application_of_target = [](CapturedTarget const& target) {
        return FocusedApplication { target.title, target.executable };
    };
    services.start_dictation_body = [](DictationEngine&, AppHandle&, std::string const&) -> Result<void> {
        return errors::feature_not_available("start_dictation");
    };
    // Clears the session and the running flag, then empties the capture buffer only when its lock
    // can be taken; otherwise the buffer is left as it is.
    services.cancel_dictation_body = [](DictationEngine& engine) {
        engine.session.reset();
        engine.running = false;
        if (auto buffer = engine.capture_buffer->lock())
            (*buffer)->clear();
    };
    services.set_tray_tooltip = [](std::string const&) {};
    // No mute can have begun without its feature.
    services.end_output_mute_or_notify = [](AppHandle&) {};
    services.stop_cloud_dictation_body = [](CloudDictationSlot& cloud) {
        cloud.session.reset();
        cloud.running = false;
    };
    services.remove_whisper_model_body = [](AppHandle&) -> Result<void> {
        return errors::feature_not_available("remove_whisper_model");
    };
    services.insert_text_into_target = [](std::string const&, bool, std::optional<std::string> const&, std::optional<CapturedTarget>) -> Result<Json> {
        return errors::feature_not_available("insert_text");
    };
    services.shortcut_status_summary = [] { return std::string("non configuré"); };
    return services;
}

}
