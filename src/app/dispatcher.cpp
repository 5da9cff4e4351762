/*
 * Carries each page call from its arrival to a single answer. dispatch runs the command's arrival
 * hook on the calling thread, then posts the call to the serial command thread. There,
 * invoke_handler runs it in place or hands it to the worker or blocking pool, according to its
 * placement. run decodes the arguments, calls the registered body and turns its result into a
 * Reply, which the call's Responder delivers once.
 */
#include "app/dispatcher.h"

#include "app/log.h"

#include <exception>

namespace tovrelin {

// The deliver function is taken out under the lock and called outside it, so a later respond finds
// it empty and returns false without waiting on the delivery.
bool Responder::respond(Reply reply)
{
    std::function<void(Reply)> deliver;
    {
        std::lock_guard lock(m_mutex);
        if (!m_deliver)
            return false;
        deliver = std::exchange(m_deliver, nullptr);
    }
    deliver(std::move(reply));
    return true;
}

bool Responder::answered() const
{
    std::lock_guard lock(m_mutex);
    return !m_deliver;
}

Reply reject_with_text(std::string const& text)
{
    // The replace handler substitutes invalid UTF-8 in the text instead of letting dump throw.
    return Reply { false, Json(text).dump(-1, ' ', false, Json::error_handler_t::replace), std::nullopt };
}

Reply reject_with_error(AppError const& error)
{
    // If building or dumping the error record throws, the rejection falls back to the exception's
    // text.
    try {
        return Reply { false, error.to_json().dump(), std::nullopt };
    } catch (std::exception const& e) {
        return reject_with_text(e.what());
    }
}

CommandDispatcher::CommandDispatcher(CommandRegistry const& registry, HalvenorState& state, AppHandle& app, Runtime& runtime)
    : m_registry(registry)
    , m_state(state)
    , m_app(app)
    , m_runtime(runtime)
{
}

void CommandDispatcher::dispatch(CommandCall call)
{
    if (CommandSpec const* spec = find_command(call.name)) {
        // A failing hook is only logged; the call is still queued.
        if (auto const& hook = m_registry.arrival_hook(*spec)) {
            try {
                hook();
            } catch (std::exception const& error) {
                log_line("dispatch", std::string("arrival hook of ") + call.name + " failed: " + error.what());
            } catch (...) {
                log_line("dispatch", "arrival hook of " + call.name + " failed");
            }
        }
    }
    m_runtime.post_serial([this, call = std::move(call)]() mutable {
        // The responder and name are copied first because invoke_handler consumes the call.
        auto responder = call.responder;
        std::string name = call.name;
        if (!invoke_handler(std::move(call)))
            responder->respond(reject_with_text("Command " + name + " not found"));
    });
}

bool CommandDispatcher::invoke_handler(CommandCall call)
{
    CommandSpec const* spec = find_command(call.name);
    if (!spec)
        return false;
    switch (spec->placement) {
    case Placement::AtOnce:
        run(*spec, call);
        break;
    case Placement::Task:
        // spec points into the table that lives for the whole program, so the task can still use
        // it after this returns.
        m_runtime.spawn_task([this, spec, call = std::move(call)] { run(*spec, call); });
        break;
    case Placement::BlockingTask:
        m_runtime.spawn_blocking([this, spec, call = std::move(call)] { run(*spec, call); });
        break;
    }
    return true;
}

void CommandDispatcher::run(CommandSpec const& spec, CommandCall const& call)
{
    auto arguments = decode_arguments(spec, call.payload, m_registry.record_readers());
    // Undecodable arguments are rejected with the decoder's text, and the body never runs.
    if (!arguments) {
        call.responder->respond(reject_with_text(arguments.error()));
        return;
    }
    Reply reply;
    try {
        CommandContext context { *arguments, m_state, m_app, call.window };
        CommandResult result = m_registry.body(spec)(context);
        // Precedence: error record, then plain-text rejection, then raw bytes, then JSON.
        if (!result) {
            reply = reject_with_error(result.error());
        } else if (result->rejection_text) {
            reply = reject_with_text(*result->rejection_text);
        } else if (result->bytes) {
            reply = Reply { true, {}, std::move(result->bytes) };
        } else {
            try {
                reply = Reply { true, result->json.dump(), std::nullopt };
            } catch (std::exception const& e) {
                reply = reject_with_text(e.what());
            }
        }
    } catch (std::exception const& e) {
        // Any exception thrown by a body becomes an "unknown" error record that carries what() as
        // its detail.
        reply = reject_with_error(app_error_with_detail("unknown", "Une erreur interne est survenue.", e.what()));
    } catch (...) {
        reply = reject_with_error(unknown_error("Une erreur interne est survenue."));
    }
    call.responder->respond(std::move(reply));
}

}
