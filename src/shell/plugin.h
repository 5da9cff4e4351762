#pragma once

#include "app/dispatcher.h"
#include "app/json.h"
#include "shell/access_control.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tovrelin::shell {

// One admitted call of a plug-in command.
struct PluginCall {
    std::string command;
    // The payload object ({} for a byte body), shared so that a call handed
    // to another thread is not copied on the GTK thread.
    std::shared_ptr<Json const> args = std::make_shared<Json const>(Json::object());
    std::string window;
    ResolvedAccess access;
    std::shared_ptr<Responder> responder;

    void resolve(Json const& value) const
    {
        responder->respond(Reply { true, value.dump(-1, ' ', false, Json::error_handler_t::replace), std::nullopt });
    }
    // An answer already written as JSON text.
    void resolve_text(std::string text) const { responder->respond(Reply { true, std::move(text), std::nullopt }); }
    void reject(std::string const& text) const { responder->respond(reject_with_text(text)); }

    // The argument under `key` when it is a string.
    std::optional<std::string> text(std::string_view key) const
    {
        auto found = args->find(key);
        if (found == args->end() || !found->is_string())
            return std::nullopt;
        return found->get<std::string>();
    }
    Json const& value(std::string_view key) const
    {
        static Json const null_value;
        auto found = args->find(key);
        return found == args->end() ? null_value : *found;
    }
    void reject_missing(std::string_view key) const
    {
        reject("invalid args `" + std::string(key) + "` for command `" + command + "`: command " + command + " missing required key " + std::string(key));
    }
};

// A facility of the shell addressed as "plugin:<name>|<command>".
class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::string_view name() const = 0;
    // GTK thread. False for a command the plug-in does not have (nothing was
    // answered); otherwise the call is answered now or later, from any thread.
    virtual bool handle(PluginCall const& call) = 0;
};

}
