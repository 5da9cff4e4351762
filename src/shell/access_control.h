#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrelin::shell {

// Allow and deny entries of one scope; each entry is a URL pattern where "*"
// stands for any run of characters.
struct Scope {
    std::vector<std::string> allow_urls;
    std::vector<std::string> deny_urls;
};

// One grant: the window it applies to and, optionally, a command scope.
// Every grant admits only the program's own pages.
struct Grant {
    std::string window;
    std::optional<std::uint32_t> scope;
};

// The scopes the kept grants give a call.
struct ResolvedAccess {
    std::vector<Scope const*> command_scopes;
    Scope const* global_scope = nullptr;

    // True when some allow entry of these scopes matches and no deny entry does.
    bool allows_url(std::string_view url) const;
};

// Who is calling: the calling window's label and whether the page is one of
// the program's own (served from the asset origin).
struct Caller {
    std::string_view window;
    bool own_page = false;
};

class IpcAccessTables {
public:
    // The tables built into the program.
    static IpcAccessTables built_in();

    // For a key "plugin:<name>|<command>": the scopes of the kept grants, or
    // the refusal text.
    std::optional<ResolvedAccess> check(std::string_view key, Caller const& caller) const;
    static std::string refusal_text(std::string_view key);

    std::map<std::string, std::vector<Grant>, std::less<>> const& allowed() const { return m_allowed; }
    std::size_t key_count_for(std::string_view window) const;

private:
    std::map<std::string, std::vector<Grant>, std::less<>> m_allowed;
    std::map<std::string, std::vector<Grant>, std::less<>> m_denied;
    std::map<std::uint32_t, Scope> m_command_scopes;
    std::map<std::string, Scope, std::less<>> m_global_scopes;
};

// "*" matches any run of characters, everything else itself.
bool glob_match(std::string_view pattern, std::string_view text);

}
