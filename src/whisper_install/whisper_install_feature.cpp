#include "whisper_install/whisper_install_feature.h"

#include "app/busy_guards.h"
#include "whisper_install/engine_commands.h"

namespace tovrelin {

WhisperInstallFeature::WhisperInstallFeature(FeatureEnvironment& environment, CommandRegistry& registry, NeighbourServices& services, std::unique_ptr<platform::Opener> opener)
    : m_paths(environment.paths)
    , m_opener(std::move(opener))
{
    services.remove_whisper_model_body = [this](AppHandle&) { return remove_whisper_model_files(m_paths); };

    // At once, on the serial command thread: hashing the engine files blocks
    // that thread for as long as it takes, never the GTK one.
    registry.set("whisper_model_status", [this](CommandContext&) -> CommandResult {
        return whisper_model_status(m_paths).to_json();
    });

    NeighbourServices const* guard_services = &services;
    registry.set("remove_whisper_model", [guard_services](CommandContext& context) -> CommandResult {
        if (auto removed = remove_whisper_model(context.state, *guard_services, context.app); !removed)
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
