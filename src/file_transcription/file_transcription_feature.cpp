#include "file_transcription/file_transcription_feature.h"

#include "app/activity_checks.h"
#include "file_transcription/transcription_jobs.h"
#include "platform/allocator.h"
#include "whisper_install/engine_folder.h"

#include <functional>

namespace tovrelin::file_transcription {

namespace {

struct StartedJob {
    WhisperEnginePaths engine;
    CancellationFlag cancel;
};

// The checks that keep a transcription apart from an installation and a
// meeting, then the registration, all under the engine gate so that no other
// command's check interleaves; the work itself runs without it.
Result<StartedJob> start_job(HalvenorState& state, AppPaths const& paths, std::string const& job_id)
{
    auto gate = state.engine_gate.lock();
    if (!gate)
        return errors::dictation_engine_unavailable();
    if (state.whisper_installing.load())
        return app_error("whisperInstallInProgress", "Une installation Whisper est en cours.");
    if (auto idle = refuse_if_meeting_busy(state, "Une réunion est en cours d’enregistrement ou de finalisation."); !idle)
        return std::move(idle).error();
    auto engine = resolve_whisper_engine(paths);
    if (!engine)
        return std::move(engine).error();
    auto cancel = register_transcription_job(state.file_transcriptions, job_id);
    if (!cancel)
        return std::move(cancel).error();
    return StartedJob { std::move(*engine), std::move(*cancel) };
}

// Runs a registered job's work, turning an escaped exception into the
// command's failure, unregisters the job whatever happened, and gives the
// job's memory back.
CommandResult run_job(HalvenorState& state, std::string const& job_id, std::function<Result<std::string>()> const& work)
{
    Result<std::string> outcome = std::string();
    try {
        outcome = work();
    } catch (std::exception const& failure) {
        outcome = unknown_error(std::string("La transcription a échoué : ") + failure.what());
    } catch (...) {
        outcome = unknown_error("La transcription a échoué : erreur inattendue");
    }
    unregister_transcription_job(state.file_transcriptions, job_id);
    // The decoded audio and the engine's chunks are freed by now; without
    // this the pool of the blocking thread that ran the job would keep them.
    platform::release_free_memory();
    if (!outcome)
        return std::move(outcome).error();
    return Json(std::move(*outcome));
}

}

FileTranscriptionFeature::FileTranscriptionFeature(FeatureEnvironment& environment, CommandRegistry& registry)
    : m_paths(environment.paths)
{
    // On the blocking pool: decoding and the engine runs block for as long as
    // the file takes.
    registry.set("transcribe_audio_file", [this](CommandContext& context) -> CommandResult {
        std::string const& job_id = context.args.text("jobId");
        std::filesystem::path path = context.args.text("path");
        auto started = start_job(context.state, m_paths, job_id);
        if (!started)
            return std::move(started).error();
        AppHandle& app = context.app;
        return run_job(context.state, job_id, [&] {
            return transcribe_file_job(
                path, *started->cancel,
                [&engine = started->engine](std::span<std::int16_t const> samples, std::atomic<bool> const& cancel) {
                    return transcribe_chunk_with_engine(engine.executable, engine.model, samples, cancel);
                },
                [&](float progress) { app.emit("file-transcription-progress", progress_payload(job_id, progress)); });
        });
    });

    // The audio of a cloud dictation whose connection failed, on the blocking
    // pool like a file job and under the same checks and registry.
    registry.set("transcribe_dictation_pcm", [this](CommandContext& context) -> CommandResult {
        std::string const& job_id = context.args.text("jobId");
        auto started = start_job(context.state, m_paths, job_id);
        if (!started)
            return std::move(started).error();
        return run_job(context.state, job_id, [&] {
            return transcribe_pcm_chunks(context.args.texts("audio"), 24000, *started->cancel,
                [&engine = started->engine](std::span<std::int16_t const> samples, std::atomic<bool> const& cancel) {
                    return transcribe_chunk_with_engine(engine.executable, engine.model, samples, cancel);
                });
        });
    });

    registry.set("cancel_file_transcription", [](CommandContext& context) -> CommandResult {
        return Json(cancel_transcription_job(context.state.file_transcriptions, context.args.text("jobId")));
    });
}

}
