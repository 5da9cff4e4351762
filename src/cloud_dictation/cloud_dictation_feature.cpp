/*
 * Registers the commands that start and stop a cloud dictation. `start_cloud_dictation` runs
 * `guarded_start`, which refuses during a Whisper installation and ends any microphone test. Then,
 * under the `dictation_engine` lock, it refuses a running local dictation or meeting, captures the
 * foreground target and starts the stream under the `cloud_dictation` lock. Last, it stores the
 * target in `insertion_target`. Any refusal makes the wrapper discard the audio the press kept.
 * The stop command ends the session under the `cloud_dictation` lock, then ends the output mute
 * and resets the tooltip.
 */
#include "cloud_dictation/cloud_dictation_feature.h"

#include "app/activity_checks.h"

namespace tovrelin::cloud_dictation {

namespace {

Result<std::optional<FocusedApplication>> guarded_start(HalvenorState& state, CloudStartSteps const& steps, AppHandle& app)
{
    if (state.whisper_installing.load())
        return unknown_error("L’installation de Whisper est en cours. Attendez sa fin avant de dicter.");
    // A failure to end the test aborts the start before any lock is taken.
    if (auto stopped = steps.microphone_test.stop_microphone_test(); !stopped)
        return std::move(stopped).error();

    std::optional<CapturedTarget> target;
    std::optional<FocusedApplication> application;
    {
        // Held across the checks, the target capture and the stream start, so `running` cannot
        // change under code that takes this lock in between.
        auto engine = state.dictation_engine.lock();
        if (!engine)
            return errors::dictation_engine_unavailable();
        if ((*engine)->running)
            return app_error("dictationAlreadyRunning", "Une dictée locale est déjà en cours.");
        auto meeting = meeting_capture_busy(state);
        if (!meeting)
            return std::move(meeting).error();
        if (*meeting)
            return app_error("meetingRecordingInProgress", "Une réunion est en cours d’enregistrement ou de finalisation.");

        // The target is captured before the stream starts. Without one, `application` stays empty
        // and the command answers null.
        target = steps.target_capture.capture_foreground_target();
        if (target)
            application = steps.target_capture.focused_application_of_target(*target);

        // Taken while `dictation_engine` is still held: always engine first, then cloud.
        auto cloud = state.cloud_dictation.lock();
        if (!cloud)
            return errors::dictation_engine_unavailable();
        if (auto started = steps.dictation.start_stream(**cloud, app); !started)
            return std::move(started).error();
        // The audio a later save takes must be this dictation's, and a cloud
        // dictation keeps none: an earlier local recording must not pass for it.
        (*engine)->last_audio.reset();
    }

    {
        // Taken only after both earlier locks are released.
        auto slot = state.insertion_target.lock();
        if (!slot) {
            // Nobody would stop the capture just started: the page takes this
            // failure for a start that never happened.
            if (auto cloud = state.cloud_dictation.lock())
                steps.dictation.cancel_cloud_dictation(**cloud);
            return errors::insertion_target_unavailable();
        }
        **slot = std::move(target);
    }

    // Reached only when the stream runs and the target is stored.
    steps.tray_tooltip.set_tray_tooltip("Tovrelin — enregistre");
    return application;
}

}

Result<std::optional<FocusedApplication>> start_cloud_dictation(HalvenorState& state, CloudStartSteps const& steps, AppHandle& app)
{
    auto started = guarded_start(state, steps, app);
    // A refused start never sends what the press kept.
    if (!started)
        steps.microphone_test.discard_press_audio();
    return started;
}

CloudDictationFeature::CloudDictationFeature(CommandRegistry& registry, Microphone& microphone, Uses uses)
    : m_dictation(microphone)
    , m_uses(uses)
{
    registry.set("start_cloud_dictation", [this](CommandContext& context) -> CommandResult {
        CloudStartSteps steps { m_uses.microphone_test, m_uses.target_capture, m_dictation, m_uses.tray_tooltip };
        auto application = start_cloud_dictation(context.state, steps, context.app);
        if (!application)
            return std::move(application).error();
        // The focused application's JSON, or JSON null when no target was captured.
        return *application ? (*application)->to_json() : Json(nullptr);
    });

    registry.set("stop_cloud_dictation", [this](CommandContext& context) -> CommandResult {
        {
            auto cloud = context.state.cloud_dictation.lock();
            if (!cloud)
                return errors::dictation_engine_unavailable();
            // Blocks until the session's threads end and the last chunk is out; the lock is
            // released before the mute and the tooltip are touched.
            m_dictation.stop_cloud_dictation(**cloud);
        }
        m_uses.output_mute.end_output_mute_or_notify(context.app);
        m_uses.tray_tooltip.set_tray_tooltip("Tovrelin — prêt à dicter");
        return Json(nullptr);
    });
}

}
