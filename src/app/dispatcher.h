#pragma once

#include "app/app_handle.h"
#include "app/arguments.h"
#include "app/command_registry.h"
#include "app/halvenor_state.h"
#include "app/runtime.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tovrelin {

// What goes back to the page: a resolution (JSON text or raw bytes) or a
// rejection (JSON text of an error record or of a string).
struct Reply {
    bool ok = false;
    std::string json;
    std::optional<Bytes> bytes;
};

// The one-shot answer channel of a call. Any thread; the first answer wins,
// later ones do nothing.
class Responder {
public:
    explicit Responder(std::function<void(Reply)> deliver)
        : m_deliver(std::move(deliver))
    {
    }

    bool respond(Reply reply);
    bool answered() const;

private:
    mutable std::mutex m_mutex;
    std::function<void(Reply)> m_deliver;
};

struct CommandCall {
    std::string name;
    Payload payload;
    std::string window;
    std::shared_ptr<Responder> responder;
};

// The single door from the pages to native code.
class CommandDispatcher {
public:
    CommandDispatcher(CommandRegistry const& registry, HalvenorState& state, AppHandle& app, Runtime& runtime);

    // Serial command thread. False for an unknown name: nothing was answered.
    bool invoke_handler(CommandCall call);

    // Any thread: runs the command's arrival hook, if it has one, on the
    // calling thread, then queues the call on the serial command thread and
    // answers an unknown name with the shell's not-found text.
    void dispatch(CommandCall call);

private:
    void run(CommandSpec const& spec, CommandCall const& call);

    CommandRegistry const& m_registry;
    HalvenorState& m_state;
    AppHandle& m_app;
    Runtime& m_runtime;
};

// Helpers for the texts of a rejection.
Reply reject_with_text(std::string const& text);
Reply reject_with_error(AppError const& error);

}
