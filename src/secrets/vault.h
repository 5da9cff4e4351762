#pragma once

#include "app/json.h"
#include "app/result.h"
#include "platform/credential_store.h"
#include "secrets/stored_session.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tovrelin::secrets {

inline constexpr std::string_view session_target = "ai.tovrelin.desktop.session.v1";
inline constexpr std::string_view secret_target_prefix = "ai.tovrelin.desktop/";
inline constexpr std::size_t secret_key_max_scalars = 200;
inline constexpr std::size_t secret_value_max_bytes = 2560;

// Checks a secret's key (1 to 200 Unicode scalar values, none a control
// character) and answers its target; touches no store.
Result<std::string> secret_target_name(std::string_view key);

// The session and secret operations over a credential store. Each blocks for
// at most the store's time-out; run them on the blocking pool.
Result<void> save_stored_session(platform::CredentialStore& store, StoredSession const& session);
Result<std::optional<StoredSession>> load_stored_session(platform::CredentialStore& store);
Result<void> clear_stored_session(platform::CredentialStore& store);

// The value's size is checked before the store is reached.
Result<void> vault_write(platform::CredentialStore& store, std::string const& target, std::string_view value);
Result<std::optional<std::string>> vault_read(platform::CredentialStore& store, std::string const& target);
Result<void> vault_delete(platform::CredentialStore& store, std::string const& target);

// For a session task that did not finish, with its failure as detail.
AppError session_vault_unavailable_error(std::string_view failure);
// For a secret task that did not finish.
AppError secret_vault_unavailable_error();

}
