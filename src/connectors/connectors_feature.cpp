/*
 * Registers `connector_status`, which runs the whole path search against the process environment
 * and the resource folder. It answers the status JSON, or `connectors.statusFailed` carrying the
 * exception text.
 */
#include "connectors/connectors_feature.h"

#include "connectors/connector_status.h"

#include <exception>

namespace tovrelin::connectors {

namespace {

AppError status_failed(std::string_view detail)
{
    return app_error_with_detail("connectors.statusFailed", "Impossible de lire l'état des connecteurs.", detail);
}

}

ConnectorsFeature::ConnectorsFeature(FeatureEnvironment& environment, CommandRegistry& registry)
    : m_resource_dir(environment.paths.resource_dir)
{
    // Missing items are nulls; only a search that did not finish fails.
    registry.set("connector_status", [this](CommandContext&) -> CommandResult {
        try {
            std::optional<std::filesystem::path> resource_dir;
            // An empty folder is passed as absent, so the server path comes out null.
            if (!m_resource_dir.empty())
                resource_dir = m_resource_dir;
            // The environment is read anew on each call.
            return locate_connector_paths(resource_dir, SearchEnvironment::from_process()).to_json();
        } catch (std::exception const& error) {
            return status_failed(error.what());
        } catch (...) {
            return status_failed("erreur inconnue");
        }
    });
}

}
