/*
 * Carries out the session and named-secret operations on a credential store and maps store
 * failures to application errors. Session operations use the fixed session target and a serialized
 * record. Secret operations take a target already built by secret_target_name and store the value
 * as raw text. For sessions, a store that reports itself unavailable gives the vault-unavailable
 * error, and other failures give an unknown error that carries the store's text.
 */
#include "secrets/vault.h"

#include "text/utf8.h"

namespace tovrelin::secrets {

namespace {

using platform::CredentialFailure;

// True for the C0 controls below 0x20, for DEL and for the C1 range 0x80–0x9F.
bool is_control(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// A store that answered and refused is the session's own error; a store that
// never answered is the vault-unavailable error.
AppError session_failure(std::string_view refused_message, CredentialFailure const& failure)
{
    if (failure.kind == CredentialFailure::Kind::Unavailable)
        return session_vault_unavailable_error(failure.text);
    return unknown_error(std::string(refused_message) + failure.text);
}

// A secret failure of any kind maps to the same code, with the operation name and the store's text
// joined as the detail.
AppError secret_failure(std::string_view operation, CredentialFailure const& failure)
{
    return app_error_with_detail("secretVaultUnavailable", "Le coffre de secrets n’a pas répondu.", std::string(operation) + " : " + failure.text);
}

}

AppError session_vault_unavailable_error(std::string_view failure)
{
    return app_error_with_detail("sessionVaultUnavailable", "Le coffre de session n’a pas répondu.", failure);
}

AppError secret_vault_unavailable_error()
{
    return app_error("secretVaultUnavailable", "Le coffre de secrets n’a pas répondu.");
}

Result<std::string> secret_target_name(std::string_view key)
{
    std::size_t scalars = 0;
    // The callback counts scalars and returns false on a control character or once the count
    // passes secret_key_max_scalars, for example on the 201st. Any walk that returns false, and
    // any key with zero scalars, gives secretKeyInvalid.
    bool const well_formed = text::visit_utf8(key, [&](char32_t c) {
        ++scalars;
        return !is_control(c) && scalars <= secret_key_max_scalars;
    });
    if (!well_formed || scalars == 0)
        return app_error("secretKeyInvalid", "Le nom du secret est invalide.");
    // The key is appended to the prefix unchanged.
    return std::string(secret_target_prefix) + std::string(key);
}

Result<void> save_stored_session(platform::CredentialStore& store, StoredSession const& session)
{
    auto blob = serialize_stored_session(session);
    if (!blob) {
        // TooLarge and Invalid each get their own message.
        if (blob.error() == SerializeFailure::TooLarge)
            return unknown_error("Session trop volumineuse.");
        return unknown_error("Session invalide.");
    }
    auto failure = store.write(session_target, blob->bytes());
    if (failure)
        return session_failure("Impossible d’enregistrer la session Linux : ", *failure);
    return {};
}

Result<std::optional<StoredSession>> load_stored_session(platform::CredentialStore& store)
{
    auto read = store.read(session_target);
    if (auto* failure = std::get_if<CredentialFailure>(&read))
        return session_failure("Impossible de lire la session Linux : ", *failure);
    auto* blob = std::get_if<platform::SecretBytes>(&read);
    // Neither a failure nor bytes means nothing is stored, which is answered as an empty optional
    // rather than an error.
    if (!blob)
        return std::optional<StoredSession>();
    auto session = parse_stored_session(blob->text());
    // The raw blob is wiped right after parsing, on both the success path and the invalid path.
    blob->wipe();
    // An unreadable session stays where it is.
    if (!session)
        return app_error("sessionInvalid", "La session enregistrée est invalide.");
    return std::optional<StoredSession>(std::move(session));
}

Result<void> clear_stored_session(platform::CredentialStore& store)
{
    if (auto failure = store.remove(session_target))
        return session_failure("Impossible de supprimer la session Linux : ", *failure);
    return {};
}

Result<void> vault_write(platform::CredentialStore& store, std::string const& target, std::string_view value)
{
    // The limit is counted in bytes, not in scalars.
    if (value.size() > secret_value_max_bytes)
        return app_error("secretTooLarge", "Le secret dépasse la taille acceptée par le coffre.");
    auto working = platform::SecretBytes::copy_of(value);
    auto failure = store.write(target, working.bytes());
    // The working copy is wiped whether or not the write failed.
    working.wipe();
    if (failure)
        return secret_failure("écriture", *failure);
    return {};
}

Result<std::optional<std::string>> vault_read(platform::CredentialStore& store, std::string const& target)
{
    auto read = store.read(target);
    if (auto* failure = std::get_if<CredentialFailure>(&read))
        return secret_failure("lecture", *failure);
    auto* blob = std::get_if<platform::SecretBytes>(&read);
    if (!blob)
        return std::optional<std::string>();
    // Stored bytes that are not valid UTF-8 give an error instead of being returned as text.
    if (!text::is_valid_utf8(blob->text()))
        return app_error("secretInvalid", "Le secret enregistré est illisible.");
    return std::optional<std::string>(std::string(blob->text()));
}

Result<void> vault_delete(platform::CredentialStore& store, std::string const& target)
{
    if (auto failure = store.remove(target))
        return secret_failure("suppression", *failure);
    return {};
}

}
