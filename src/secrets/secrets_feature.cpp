/*
 * Registers the session and secret commands with the command registry, all working on the one
 * credential store the feature owns. Each command body is wrapped before it is registered. Session
 * bodies turn any thrown exception into the session-vault-unavailable error. Secret bodies first
 * turn the `key` argument into a store target, and they log exceptions before mapping them to the
 * detail-less secret error.
 */
#include "secrets/secrets_feature.h"

#include "app/log.h"
#include "secrets/stored_session.h"
#include "secrets/vault.h"

#include <exception>

namespace tovrelin::secrets {

namespace {

// Passes an error through unchanged and turns a successful empty result into JSON null, which is
// the reply of the store, clear and delete commands.
CommandResult null_or(Result<void> result)
{
    if (!result)
        return std::move(result).error();
    return Json(nullptr);
}

// A session body that throws is a session task that did not finish.
template<typename Body>
CommandBody session_command(Body body)
{
    // The exception's message becomes the error's detail; an exception not derived from
    // std::exception gets a fixed detail instead.
    return [body = std::move(body)](CommandContext& context) -> CommandResult {
        try {
            return body(context);
        } catch (std::exception const& e) {
            return session_vault_unavailable_error(e.what());
        } catch (...) {
            return session_vault_unavailable_error("exception inconnue");
        }
    };
}

// The key is checked before any work reaches the store.
template<typename Body>
CommandBody secret_command(Body body)
{
    return [body = std::move(body)](CommandContext& context) -> CommandResult {
        try {
            // A bad key returns secretKeyInvalid before the body runs, so the body is only ever
            // called with a checked target that already carries the prefix.
            auto target = secret_target_name(context.args.text("key"));
            if (!target)
                return std::move(target).error();
            return body(context, *target);
        } catch (std::exception const& e) {
            // The failure reason goes only to the log; the caller gets the secret error without
            // any detail.
            log_line("secrets", std::string("secret command failed: ") + e.what());
            return secret_vault_unavailable_error();
        } catch (...) {
            log_line("secrets", "secret command failed");
            return secret_vault_unavailable_error();
        }
    };
}

}

SecretsFeature::SecretsFeature(CommandRegistry& registry, std::unique_ptr<platform::CredentialStore> store)
    : m_store(std::move(store))
{
    // Every lambda below captures this reference into the store held by m_store, so the registered
    // commands stay valid only while this feature is alive.
    auto& vault = *m_store;

    // Normalises a `StoredSession` record by reading it and writing it back out, so unknown keys
    // are dropped and an absent refresh token comes back as an explicit null.
    registry.set_record_reader("StoredSession", [](Json const& value) -> Result<Json, std::string> {
        auto session = read_stored_session(value);
        if (!session)
            return std::move(session).error();
        return stored_session_json(*session);
    });

    registry.set("store_session", session_command([&vault](CommandContext& context) -> CommandResult {
        auto session = read_stored_session(context.args.record("session"));
        // The reader's specific reason is dropped here in favour of one fixed invalid-session
        // message.
        if (!session)
            return unknown_error("Session invalide.");
        return null_or(save_stored_session(vault, *session));
    }));
    registry.set("load_session", session_command([&vault](CommandContext&) -> CommandResult {
        auto session = load_stored_session(vault);
        if (!session)
            return std::move(session).error();
        // No stored session is a success answered with null, unlike an unreadable one, which is an
        // error.
        if (!*session)
            return Json(nullptr);
        return stored_session_json(**session);
    }));
    registry.set("clear_session", session_command([&vault](CommandContext&) -> CommandResult {
        return null_or(clear_stored_session(vault));
    }));

    registry.set("store_secret", secret_command([&vault](CommandContext& context, std::string const& target) -> CommandResult {
        return null_or(vault_write(vault, target, context.args.text("value")));
    }));
    registry.set("read_secret", secret_command([&vault](CommandContext&, std::string const& target) -> CommandResult {
        auto value = vault_read(vault, target);
        if (!value)
            return std::move(value).error();
        if (!*value)
            return Json(nullptr);
        return Json(std::move(**value));
    }));
    registry.set("delete_secret", secret_command([&vault](CommandContext&, std::string const& target) -> CommandResult {
        return null_or(vault_delete(vault, target));
    }));
}

}
