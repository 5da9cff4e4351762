#include "whisper_install/whisper_install_feature.h"

#include "app/activity_checks.h"
#include "platform/allocator.h"
#include "whisper_install/engine_commands.h"

namespace tovrelin {

Result<void> remove_whisper_model(HalvenorState& state, AppPaths const& paths)
{
    auto gate = state.engine_gate.lock();
    if (!gate)
        return errors::dictation_engine_unavailable();

    if (state.whisper_installing.load())
        return unknown_error("Attendez la fin de l’installation Whisper.");

    auto engine = state.dictation_engine.lock();
    if (!engine)
        return errors::dictation_engine_unavailable();
    if ((*engine)->running)
        return app_error("stopDictationBeforeRemove", "Arrêtez la dictée avant de supprimer Whisper.");

    if (auto idle = refuse_if_meeting_busy(state, "Attendez la fin de la réunion avant de supprimer Whisper."); !idle)
        return std::move(idle).error();

    if (file_transcription_running(state))
        return app_error("fileTranscriptionInProgress", "Attendez la fin de la transcription de fichier avant de supprimer Whisper.");

    return remove_whisper_model_files(paths);
}

WhisperInstallFeature::WhisperInstallFeature(FeatureEnvironment& environment, CommandRegistry& registry, std::unique_ptr<platform::Opener> opener,
    EngineClientSettings client)
    : m_paths(environment.paths)
    , m_opener(std::move(opener))
    , m_client(std::move(client))
    , m_disk(platform::make_install_disk())
{
    if (m_client.user_agent.empty())
        m_client.user_agent = "Tovrelin-Linux";

    // A task on the worker pool for the whole installation, minutes with a
    // large model; the answer comes when it has ended.
    registry.set("install_whisper_model", [this](CommandContext& context) -> CommandResult {
        InstallRequest const request { context.args.text("backendUrl"), context.args.text("variant"), context.args.text("locale") };
        auto installed = install_whisper_model(context.state, m_paths, request, m_client, *m_disk, context.app);
        // The download and the checks of the engine's files are over.
        platform::release_free_memory();
        if (!installed)
            return std::move(installed).error();
        return installed->to_json();
    });

    // At once, on the serial command thread: hashing the engine files blocks
    // that thread for as long as it takes, never the GTK one.
    registry.set("whisper_model_status", [this](CommandContext&) -> CommandResult {
        return whisper_model_status(m_paths).to_json();
    });

    registry.set("remove_whisper_model", [this](CommandContext& context) -> CommandResult {
        if (auto removed = remove_whisper_model(context.state, m_paths); !removed)
            return std::move(removed).error();
        return Json(nullptr);
    });

    // On the blocking pool: the check and the reading both block.
    registry.set("prewarm_whisper_model", [this](CommandContext&) -> CommandResult {
        if (auto prewarmed = prewarm_whisper_model(m_paths); !prewarmed)
            return std::move(prewarmed).error();
        return Json(nullptr);
    });

    registry.set("open_whisper_model_manager", [this](CommandContext&) -> CommandResult {
        if (auto opened = open_engine_folder(m_paths, *m_opener); !opened)
            return unknown_error(opened.error());
        return Json(nullptr);
    });
}

}
