#pragma once

#include "app/json.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrelin::connectors {

// What the connectors page needs to offer the local server to a desktop
// assistant or an editor; each path is absent when not found.
struct ConnectorStatus {
    std::optional<std::string> node_path;
    std::optional<std::string> server_path;
    std::optional<std::string> claude_config_path;

    // {"nodePath", "serverPath", "claudeConfigPath"}, always all three, in
    // this order, null where absent.
    Json to_json() const;
};

// The environment variables the search reads; unset is nullopt.
struct SearchEnvironment {
    std::optional<std::string> path;
    std::optional<std::string> xdg_config_home;
    std::optional<std::string> home;

    static SearchEnvironment from_process();
};

struct ProbeLimits {
    // A runtime that has not answered by then is killed with its group and
    // the next one is tried.
    std::chrono::milliseconds time_limit { 5000 };
    // "--version" prints one short line; more than this is not a runtime.
    std::size_t output_limit = 64 * 1024;
};

// The first major version of Node.js the local server runs on.
inline constexpr unsigned MinimumNodeMajor = 24;

// "v<major>[.…]" after trimming white space, the major version digits with at
// most one leading "+", within 32 bits, at least MinimumNodeMajor.
bool node_version_supported(std::string_view text);

// Every "<entry>/node" of PATH, in order, that is an executable regular file
// (links followed). Empty and relative entries are skipped: on POSIX they
// mean the current folder, which must not decide what we run.
std::vector<std::filesystem::path> node_candidates(std::optional<std::string> const& path_variable);

// The candidate's "--version" output when it exited with 0 within the limits
// and printed UTF-8.
std::optional<std::string> run_node_version(std::filesystem::path const& candidate, ProbeLimits const& limits);

// The first candidate whose version passes, tried one after another.
std::optional<std::filesystem::path> first_supported_node(std::vector<std::filesystem::path> const& candidates, ProbeLimits const& limits);

// resource folder / "mcp" / "server.ts" when it is a file.
std::optional<std::filesystem::path> find_mcp_server_script(std::filesystem::path const& resource_dir);

// The assistant's configuration folder "Claude" under $XDG_CONFIG_HOME (an
// absolute value; else $HOME/.config) joined with its file name, when the
// folder exists. The file itself is never opened.
std::optional<std::filesystem::path> assistant_config_path(SearchEnvironment const& environment);

// The whole blocking search.
ConnectorStatus locate_connector_paths(std::optional<std::filesystem::path> const& resource_dir, SearchEnvironment const& environment, ProbeLimits const& limits = {});

}
