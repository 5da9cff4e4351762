/*
 * Checks that local dictation may start, then starts it. guarded_start takes engine_gate and then
 * dictation_engine and keeps both guards until it returns. Each refusal returns its AppError at
 * once, in a fixed order: end the microphone test, then check the installation and the other
 * activities, then capture the target, start the recorder, store the target and set the tooltip.
 * start_dictation wraps it so that any refusal also discards the audio the press kept.
 */
#include "whisper/dictation_start.h"

#include "app/activity_checks.h"

namespace tovrelin::whisper {

namespace {

AppError installing_before_dictation()
{
    return unknown_error("L’installation de Whisper est en cours. Attendez sa fin avant de dicter.");
}

Result<std::optional<FocusedApplication>> guarded_start(HalvenorState& state, DictationStartSteps const& steps, AppHandle& app, std::string const& language)
{
    auto gate = state.engine_gate.lock();
    if (!gate)
        return errors::dictation_engine_unavailable();

    // Runs before every refusal below, so even a refused start leaves the microphone test ended.
    if (auto stopped = steps.microphone_test.stop_microphone_test(); !stopped)
        return std::move(stopped).error();

    if (state.whisper_installing.load())
        return installing_before_dictation();

    auto engine = state.dictation_engine.lock();
    if (!engine)
        return errors::dictation_engine_unavailable();

    // Asked again once the engine lock is held, since the flag can change while the call waits for
    // that lock.
    if (state.whisper_installing.load())
        return installing_before_dictation();

    if (auto idle = refuse_if_cloud_dictation_running(state); !idle)
        return std::move(idle).error();
    if (auto idle = refuse_if_meeting_busy(state, "Une réunion est en cours d’enregistrement ou de finalisation."); !idle)
        return std::move(idle).error();

    if (file_transcription_running(state))
        return app_error("fileTranscriptionInProgress", "Une transcription de fichier est en cours.");

    // A missing target does not refuse the start; the answer is then nothing.
    std::optional<CapturedTarget> target = steps.target_capture.capture_foreground_target();
    std::optional<FocusedApplication> application;
    if (target)
        application = steps.target_capture.focused_application_of_target(*target);

    if (auto started = steps.recorder.start(**engine, app, language); !started)
        return std::move(started).error();

    {
        auto slot = state.insertion_target.lock();
        if (!slot) {
            // The capture just started would otherwise record with nobody to
            // stop it but a later command that the front end never sends.
            steps.recorder.cancel(**engine);
            return errors::insertion_target_unavailable();
        }
        **slot = std::move(target);
    }

    steps.tray_tooltip.set_tray_tooltip("Tovrelin — enregistre");
    return application;
}

}

Result<std::optional<FocusedApplication>> start_dictation(HalvenorState& state, DictationStartSteps const& steps, AppHandle& app, std::string const& language)
{
    auto started = guarded_start(state, steps, app, language);
    // A refused start never hears what the press kept.
    if (!started)
        steps.microphone_test.discard_press_audio();
    return started;
}

}
