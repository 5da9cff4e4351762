/*
 * Finds the three paths the connectors page reports: a node runtime that is recent enough, the
 * bundled server script and the assistant's configuration file. `locate_connector_paths` chains
 * the steps. `node_candidates` lists the executable `node` files in the absolute PATH entries.
 * `first_supported_node` runs each with `--version` under `ProbeLimits` until one passes
 * `node_version_supported`. `find_mcp_server_script` checks the resource folder.
 * `assistant_config_path` derives the configuration file from the XDG or HOME variables. Every
 * found path goes through `unicode_path`, and `to_json` turns absent ones into nulls.
 */
#include "connectors/connector_status.h"

#include "platform/process.h"
#include "text/utf8.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <variant>

namespace tovrelin::connectors {

namespace fs = std::filesystem;

namespace {

Json path_or_null(std::optional<std::string> const& path)
{
    return path ? Json(*path) : Json(nullptr);
}

std::optional<std::string> env_value(char const* name)
{
    // Nothing in the program changes its environment after start.
    char const* value = std::getenv(name); // NOLINT(concurrency-mt-unsafe)
    if (!value)
        return std::nullopt;
    return std::string(value);
}

// A path that is not UTF-8 cannot reach the page; it counts as not found.
std::optional<std::string> unicode_path(std::optional<fs::path> const& path)
{
    // On POSIX, `native()` is the raw byte string, so that is what gets checked.
    if (!path || !text::is_valid_utf8(path->native()))
        return std::nullopt;
    return path->native();
}

bool is_space(char c)
{
    // The same six characters as the C locale's white space, without depending on the current
    // locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_executable_file(fs::path const& path)
{
    std::error_code error;
    // `status` follows links. A missing file, a dangling link or a permission error all count as
    // not executable.
    fs::file_status const status = fs::status(path, error);
    if (error || !fs::is_regular_file(status))
        return false;
    auto const exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    // Any one of the three execute bits is enough; whether this process may run the file is left
    // to the probe.
    return (status.permissions() & exec) != fs::perms::none;
}

bool absolute_folder(std::optional<std::string> const& value)
{
    // An empty or relative value is ignored, as if unset.
    return value && !value->empty() && value->front() == '/';
}

}

Json ConnectorStatus::to_json() const
{
    Json answer = Json::object();
    answer["nodePath"] = path_or_null(node_path);
    answer["serverPath"] = path_or_null(server_path);
    answer["claudeConfigPath"] = path_or_null(claude_config_path);
    return answer;
}

SearchEnvironment SearchEnvironment::from_process()
{
    return SearchEnvironment { env_value("PATH"), env_value("XDG_CONFIG_HOME"), env_value("HOME") };
}

bool node_version_supported(std::string_view text)
{
    // Trimming drops the newline that `--version` prints.
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    if (text.empty() || text.front() != 'v')
        return false;
    text.remove_prefix(1);
    // "v24.1.0\n" trims to "v24.1.0"; its major is "24", which gives 24 and passes. With no dot,
    // `find` returns npos and the whole rest is the major.
    std::string_view major = text.substr(0, text.find('.'));
    if (!major.empty() && major.front() == '+')
        major.remove_prefix(1);
    if (major.empty())
        return false;
    std::uint64_t value = 0;
    for (char c : major) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked on every digit, so the value never gets near the 64-bit limit.
        if (value > std::numeric_limits<std::uint32_t>::max())
            return false;
    }
    return value >= MinimumNodeMajor;
}

std::vector<fs::path> node_candidates(std::optional<std::string> const& path_variable)
{
    std::vector<fs::path> candidates;
    if (!path_variable)
        return candidates;
    std::string_view rest = *path_variable;
    for (;;) {
        // A last entry without a colon takes the rest. "/usr/bin::/bin" yields "/usr/bin", an
        // empty entry that is skipped, then "/bin".
        std::size_t const colon = rest.find(':');
        std::string_view const entry = rest.substr(0, colon);
        if (!entry.empty() && entry.front() == '/') {
            fs::path candidate = fs::path(std::string(entry)) / "node";
            if (is_executable_file(candidate))
                candidates.push_back(std::move(candidate));
        }
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return candidates;
}

std::optional<std::string> run_node_version(fs::path const& candidate, ProbeLimits const& limits)
{
    auto spawned = platform::spawn_piped(candidate, { "--version" });
    auto* child = std::get_if<std::unique_ptr<platform::PipedChild>>(&spawned);
    // A spawn failure yields no child, and the candidate is passed over.
    if (!child)
        return std::nullopt;
    platform::PipedChild::Exchange request;
    request.deadline = std::chrono::steady_clock::now() + limits.time_limit;
    request.output_limit = limits.output_limit;
    platform::PipedChild::Result result = (*child)->exchange(request);
    auto const* exited = std::get_if<platform::PipedChild::Exited>(&result.outcome);
    // A timeout or an output overflow leaves an outcome other than a normal exit, which is
    // rejected like a signal or a nonzero status.
    if (!exited || exited->signalled || exited->status != 0)
        return std::nullopt;
    std::string output(reinterpret_cast<char const*>(result.output.data()), result.output.size());
    if (!text::is_valid_utf8(output))
        return std::nullopt;
    return output;
}

std::optional<fs::path> first_supported_node(std::vector<fs::path> const& candidates, ProbeLimits const& limits)
{
    // Candidates are probed one by one, so each unresponsive one can cost up to `time_limit`.
    for (fs::path const& candidate : candidates) {
        std::optional<std::string> version = run_node_version(candidate, limits);
        if (version && node_version_supported(*version))
            return candidate;
    }
    return std::nullopt;
}

std::optional<fs::path> find_mcp_server_script(fs::path const& resource_dir)
{
    fs::path script = resource_dir / "mcp" / "server.ts";
    std::error_code error;
    if (!fs::is_regular_file(script, error))
        return std::nullopt;
    return script;
}

std::optional<fs::path> assistant_config_path(SearchEnvironment const& environment)
{
    fs::path config_home;
    // An absolute `XDG_CONFIG_HOME` wins. Otherwise, HOME=/home/u gives /home/u/.config.
    if (absolute_folder(environment.xdg_config_home))
        config_home = *environment.xdg_config_home;
    else if (absolute_folder(environment.home))
        config_home = fs::path(*environment.home) / ".config";
    else
        return std::nullopt;
    fs::path folder = config_home / "Claude";
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return std::nullopt;
    // Only the folder must exist; the file name is appended either way.
    return folder / "claude_desktop_config.json";
}

ConnectorStatus locate_connector_paths(std::optional<fs::path> const& resource_dir, SearchEnvironment const& environment, ProbeLimits const& limits)
{
    ConnectorStatus status;
    status.node_path = unicode_path(first_supported_node(node_candidates(environment.path), limits));
    // An empty folder is skipped, since it would make "mcp/server.ts" resolve against the current
    // folder.
    if (resource_dir && !resource_dir->empty())
        status.server_path = unicode_path(find_mcp_server_script(*resource_dir));
    status.claude_config_path = unicode_path(assistant_config_path(environment));
    return status;
}

}
