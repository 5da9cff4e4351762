#pragma once

#include "shell/access_control.h"
#include "shell/asset_server.h"
#include "shell/asset_table.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tovrelin::shell {

struct WindowConfig {
    std::string label;
    std::string url;
    std::string title;
    int width = 800;
    int height = 600;
    int min_width = 0;
    int min_height = 0;
    bool decorations = true;
    bool resizable = true;
    bool visible = true;
    bool focus = true;
    bool focusable = true;
    bool skip_taskbar = false;
    bool always_on_top = false;
    bool transparent = false;
    bool all_workspaces = false;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    ContentSecurityPolicy security_policy;
    std::vector<std::string> deep_link_schemes;
    std::vector<std::string> updater_endpoints;
    std::string updater_pubkey;
    // The web service's origin for the page: the build's, or in a development
    // run the one it was pointed at.
    std::string service_origin;
    // Where the page may post dictations to a chat webhook: the build's, or
    // in a development run the stand-in's sink.
    std::string webhook_origin;
};

struct PackageInfo {
    std::string name;
    std::string version;
    std::string authors;
    std::string description;
    std::string crate_name;
};

// Everything the shell is built from; read-only once built.
struct AppContext {
    AppConfig config;
    PackageInfo package;
    AssetTable assets;
    IpcAccessTables access;
    std::vector<std::uint8_t> window_icon_png; // empty: windows get no icon
};

// The maker's deployment values that shape the policy and the updater.
struct DeploymentSettings {
    std::string service_origin; // "https://…"
    std::string auth_domain;    // any subdomain of it, https
    std::string speech_origin;  // "wss://…"
    std::string updater_pubkey; // minisign public key, Base64
    std::string webhook_origin; // the chat service's incoming webhooks, "https://…"
};

struct ServiceConfiguration;

DeploymentSettings built_in_deployment();
// The context of this program, for the services it was configured with
// (service_configuration.h); without them, those of its build and environment.
AppContext build_app_context(AssetTable assets, std::vector<std::uint8_t> window_icon_png);
AppContext build_app_context(AssetTable assets, std::vector<std::uint8_t> window_icon_png, ServiceConfiguration const& services);
// `auth_origin`, when given, is allowed besides the subdomains of the auth domain.
ContentSecurityPolicy security_policy(DeploymentSettings const& deployment, std::string const& auth_origin = {});

// The program's own icon, embedded by the build.
std::vector<std::uint8_t> embedded_icon_png();

// Where the shell's two schemes live.
inline constexpr char const* asset_origin = "tovrelin://localhost";
inline constexpr char const* ipc_origin = "ipc://localhost";

}
