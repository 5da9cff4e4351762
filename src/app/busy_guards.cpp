/*
 * Guard sequences for the commands that start dictation, remove the Whisper engine or insert
 * dictated text, built on the shared busy checks. start_dictation and remove_whisper_model hold
 * the engine gate lock for their whole run, then the dictation engine lock, and check the install
 * flag and the other activities before calling the neighbour service that does the work. Both take
 * locks in the order gate, engine, activity locks, then the insertion target.
 */
#include "app/busy_guards.h"

namespace tovrelin {

namespace {

AppError installing_before_dictation()
{
    return unknown_error("L’installation de Whisper est en cours. Attendez sa fin avant de dicter.");
}

}

Result<bool> meeting_capture_busy(HalvenorState& state)
{
    bool active;
    {
        auto meeting = state.meeting_capture.lock();
        if (!meeting)
            return errors::dictation_engine_unavailable();
        active = (*meeting)->active;
    }
    return active || state.meeting_finalizing.load();
}

Result<void> refuse_if_cloud_dictation_running(HalvenorState& state)
{
    auto cloud = state.cloud_dictation.lock();
    if (!cloud)
        return errors::dictation_engine_unavailable();
    if ((*cloud)->running)
        return app_error("cloudDictationAlreadyRunning", "Une dictée cloud est déjà en cours.");
    return {};
}

Result<void> refuse_if_meeting_busy(HalvenorState& state, std::string_view message)
{
    auto busy = meeting_capture_busy(state);
    if (!busy)
        return std::move(busy).error();
    if (*busy)
        return app_error("meetingRecordingInProgress", message);
    return {};
}

bool file_transcription_running(HalvenorState& state)
{
    return state.file_transcriptions.with_locked([](auto& jobs) { return !jobs.empty(); }).value_or(false);
}

Result<std::optional<FocusedApplication>> start_dictation(HalvenorState& state, NeighbourServices const& services, AppHandle& app, std::string const& language)
{
    // The gate guard lives until return, so a start and a removal never run at the same time.
    auto gate = state.engine_gate.lock();
    if (!gate)
        return errors::dictation_engine_unavailable();

    // The microphone test is stopped before any refusal check, so even a refused start leaves it
    // stopped.
    if (auto stopped = services.stop_microphone_test(); !stopped)
        return std::move(stopped).error();

    if (state.whisper_installing.load())
        return installing_before_dictation();

    auto engine = state.dictation_engine.lock();
    if (!engine)
        return errors::dictation_engine_unavailable();

    // Checked again once the engine lock is held, since an install can begin while this call waits
    // for that lock.
    if (state.whisper_installing.load())
        return installing_before_dictation();

    if (auto idle = refuse_if_cloud_dictation_running(state); !idle)
        return std::move(idle).error();
    if (auto idle = refuse_if_meeting_busy(state, "Une réunion est en cours d’enregistrement ou de finalisation."); !idle)
        return std::move(idle).error();

    if (file_transcription_running(state))
        return app_error("fileTranscriptionInProgress", "Une transcription de fichier est en cours.");

    // The foreground target is captured before recording starts; with no target there is no
    // focused application, and a successful start returns nullopt.
    std::optional<CapturedTarget> target = services.capture_foreground_target();
    std::optional<FocusedApplication> application;
    if (target)
        application = services.focused_application_of_target(*target);

    // If the start fails, the captured target is dropped and the slot keeps whatever it held.
    if (auto started = services.start_dictation_body(**engine, app, language); !started)
        return std::move(started).error();

    {
        auto slot = state.insertion_target.lock();
        if (!slot) {
            // The capture just started would otherwise record with nobody to
            // stop it but a later command that the front end never sends.
            services.cancel_dictation_body(**engine);
            return errors::insertion_target_unavailable();
        }
        **slot = std::move(target);
    }

    services.set_tray_tooltip("Tovrelin — enregistre");
    return application;
}

Result<void> remove_whisper_model(HalvenorState& state, NeighbourServices const& services, AppHandle& app)
{
    auto gate = state.engine_gate.lock();
    if (!gate)
        return errors::dictation_engine_unavailable();

    if (state.whisper_installing.load())
        return unknown_error("Attendez la fin de l’installation Whisper.");

    auto engine = state.dictation_engine.lock();
    if (!engine)
        return errors::dictation_engine_unavailable();
    // Only a running dictation refuses here; this removal does not check cloud dictation.
    if ((*engine)->running)
        return app_error("stopDictationBeforeRemove", "Arrêtez la dictée avant de supprimer Whisper.");

    if (auto idle = refuse_if_meeting_busy(state, "Attendez la fin de la réunion avant de supprimer Whisper."); !idle)
        return std::move(idle).error();

    if (file_transcription_running(state))
        return app_error("fileTranscriptionInProgress", "Attendez la fin de la transcription de fichier avant de supprimer Whisper.");

    // The body runs with the gate and engine locks still held.
    return services.remove_whisper_model_body(app);
}

Result<Json> insert_into_dictation_target(HalvenorState& state, NeighbourServices const& services, std::string const& text, bool restore_clipboard, std::optional<std::string> const& snippet_markup)
{
    std::optional<CapturedTarget> target;
    {
        auto slot = state.insertion_target.lock();
        if (!slot)
            return errors::insertion_target_unavailable();
        // exchange empties the slot, so each captured target serves one insertion; the slot lock
        // is let go before inserting, and an empty slot passes nullopt on.
        target = std::exchange(**slot, std::nullopt);
    }
    return services.insert_text_into_target(text, restore_clipboard, snippet_markup, std::move(target));
}

}
