#include "launch_at_login/launch_at_login_feature.h"

namespace tovrelin::launch_at_login {

namespace {

constexpr char const* no_folder = "aucun dossier de configuration (XDG_CONFIG_HOME et HOME absents)";

AppError failure(std::string_view message, std::string const& facility_text)
{
    return app_error_with_detail("launchAtLoginFailed", message, facility_text);
}

}

LaunchAtLoginFeature::LaunchAtLoginFeature(CommandRegistry& registry, std::unique_ptr<platform::LoginItems> items)
    : m_items(std::move(items))
{
    registry.set("launch_at_login_enabled", [this](CommandContext&) -> CommandResult {
        constexpr std::string_view message = "Impossible de vérifier le démarrage automatique.";
        if (!m_items)
            return failure(message, no_folder);
        auto enabled = m_items->enabled();
        if (!enabled)
            return failure(message, enabled.error());
        return Json(*enabled);
    });
    registry.set("set_launch_at_login", [this](CommandContext& context) -> CommandResult {
        bool const enable = context.args.flag("enabled");
        std::string_view const message = enable ? "Impossible d’activer le démarrage automatique." : "Impossible de désactiver le démarrage automatique.";
        if (!m_items)
            return failure(message, no_folder);
        auto done = enable ? m_items->enable() : m_items->disable();
        if (!done)
            return failure(message, done.error());
        return Json(enable ? "Démarrage automatique activé." : "Démarrage automatique désactivé.");
    });
}

}
