#pragma once

#include "app/result.h"
#include "platform/http_client.h"
#include "shell/app_context.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrelin::shell {

// Which services a build may talk to. A release build talks only to the
// maker's services named by its build settings and trusts only the system's
// certificate store; a development or test build may be pointed at the
// stand-in services on loopback and trust the authority they made.
enum class ServiceProfile {
    Release = 1,
    Development,
};

// The profile this program was built with (TOVRELIN_DEVELOPMENT_SERVICES).
ServiceProfile built_service_profile();

// What a development run was given, usually from its environment.
struct ServiceOverrides {
    std::string service_origin;   // TOVRELIN_DEV_SERVICE_ORIGIN, "https://…"
    std::string auth_origin;      // TOVRELIN_DEV_AUTH_ORIGIN, "https://…"
    std::string speech_origin;    // TOVRELIN_DEV_SPEECH_ORIGIN, "wss://…"
    std::string authority_file;   // TOVRELIN_DEV_CA_FILE: PEM certificate of the authority
    std::string certificate_file; // TOVRELIN_DEV_CERT_FILE: the services' certificate, issued by it
    std::string webhook_origin;   // TOVRELIN_DEV_WEBHOOK_ORIGIN, "https://…"
    std::string updater_pubkey;   // TOVRELIN_DEV_UPDATER_PUBKEY: the stand-in's key for update packages
};

ServiceOverrides service_overrides_from_environment();

// An authority trusted besides (libcurl: instead of) the system store, with
// the certificate that the webview allows for each loopback host.
struct DevelopmentTrust {
    std::filesystem::path authority_file;
    std::filesystem::path certificate_file;
};

struct ServiceConfiguration {
    DeploymentSettings deployment;
    std::string auth_origin; // exact origin of the authentication service; empty: any subdomain of auth_domain
    std::optional<DevelopmentTrust> trust;
};

// The services this run talks to. Release: the build settings alone, each
// origin checked and none on loopback; overrides and any authority are
// ignored, so a release verifies update packages only with its compiled key.
// Development: each override given replaces its build setting, and an
// authority given is trusted. Fails with serviceOriginInvalid or
// serviceOriginLoopback.
Result<ServiceConfiguration> resolve_service_configuration(ServiceProfile profile, DeploymentSettings const& built_in, ServiceOverrides const& overrides);

// The configuration of this program, from its build settings and environment;
// throws when it is refused, which stops the start-up.
ServiceConfiguration program_service_configuration();

// The hosts of the origins the program talks to, each once, in the order
// service, authentication, speech.
std::vector<std::string> service_hosts(ServiceConfiguration const& services);

// The trust of every HTTP client of the program.
platform::HttpTrust http_trust(ServiceConfiguration const& services);

// 127.0.0.0/8, ::1, localhost and its subdomains, and the unspecified addresses.
bool is_loopback_host(std::string_view host);

}
