/*
 * Assembles the shell's fixed context: deployment values taken from the build, the content
 * security policy derived from them, the main window, the updater settings and the built-in access
 * tables. build_app_context reads the deployment and the auth origin from a ServiceConfiguration,
 * so the policy and the updater endpoint follow whichever services were configured.
 */
#include "shell/app_context.h"

#include "shell/service_configuration.h"

namespace tovrelin::shell {

DeploymentSettings built_in_deployment()
{
    // Braced in DeploymentSettings field order: service origin, auth domain, speech origin,
    // updater key, webhook origin.
    return DeploymentSettings {
        TOVRELIN_SERVICE_ORIGIN,
        TOVRELIN_AUTH_DOMAIN,
        TOVRELIN_SPEECH_ORIGIN,
        TOVRELIN_UPDATER_PUBKEY,
        TOVRELIN_WEBHOOK_ORIGIN,
    };
}

ContentSecurityPolicy security_policy(DeploymentSettings const& deployment, std::string const& auth_origin)
{
    // connect-src gathers every origin the page talks to: its own assets, the IPC scheme in both
    // forms, the web service, any HTTPS subdomain of the auth domain and the speech socket.
    std::vector<std::string> connect { "'self'", "ipc:", ipc_origin, deployment.service_origin, "https://*." + deployment.auth_domain, deployment.speech_origin };
    // In a development run the webhook sink is the web service's own origin.
    if (!deployment.webhook_origin.empty() && deployment.webhook_origin != deployment.service_origin)
        connect.push_back(deployment.webhook_origin);
    // An empty auth origin adds nothing; the subdomain wildcard above still covers the auth
    // domain.
    if (!auth_origin.empty())
        connect.push_back(auth_origin);
    return {
        { "default-src", { "'self'" } },
        { "connect-src", std::move(connect) },
        { "img-src", { "'self'", "data:" } },
        { "style-src", { "'self'", "'unsafe-inline'" } },
        { "script-src", { "'self'" } },
        // A dictation's recording plays from a blob the page made of its
        // bytes; without this, default-src refuses that blob to the player.
        { "media-src", { "'self'", "blob:" } },
    };
}

AppContext build_app_context(AssetTable assets, std::vector<std::uint8_t> window_icon_png)
{
    // Without an explicit configuration, the program's own is used.
    return build_app_context(assets, std::move(window_icon_png), program_service_configuration());
}

AppContext build_app_context(AssetTable assets, std::vector<std::uint8_t> window_icon_png, ServiceConfiguration const& services)
{
    DeploymentSettings const& deployment = services.deployment;
    AppConfig config;
    config.product_name = "Tovrelin";
    config.version = TOVRELIN_VERSION;
    config.identifier = "ai.tovrelin.desktop";
    WindowConfig main_window;
    main_window.label = "main";
    main_window.url = "index.html";
    main_window.title = "Tovrelin";
    main_window.width = 1180;
    main_window.height = 780;
    main_window.min_width = 700;
    main_window.min_height = 560;
    main_window.decorations = false;
    config.windows.push_back(main_window);
    config.security_policy = security_policy(deployment, services.auth_origin);
    config.deep_link_schemes = { "halvenor" };
    // The double-braced placeholders stay literal here; the endpoint is rooted at the deployment's
    // service origin, so a run pointed elsewhere asks that service for updates.
    config.updater_endpoints = { deployment.service_origin + "/api/linux-update?target={{target}}&arch={{arch}}&current_version={{current_version}}" };
    config.updater_pubkey = deployment.updater_pubkey;
    config.service_origin = deployment.service_origin;
    config.webhook_origin = deployment.webhook_origin;

    PackageInfo package { "Tovrelin", TOVRELIN_VERSION, "Tovrelin", "Tovrelin private local dictation for Linux", "tovrelin" };
    return AppContext { std::move(config), std::move(package), assets, IpcAccessTables::built_in(), std::move(window_icon_png) };
}

}
