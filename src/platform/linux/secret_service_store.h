#pragma once

#include "platform/credential_store.h"

#include <chrono>
#include <memory>

namespace tovrelin::platform {

// Long enough for the user to answer the keyring's unlock prompt, short enough
// that a prompt nobody answers does not hold a command forever.
inline constexpr std::chrono::milliseconds secret_service_default_timeout { 30000 };

// The Secret Service of the session bus (gnome-keyring, KWallet…) through
// libsecret: one item per target in the default collection, found by the
// `target` attribute of our schema. There is no other place a secret may go:
// when no service answers, the call fails. Building it connects to nothing;
// the first call starts its GLib thread and reaches the bus.
std::unique_ptr<CredentialStore> make_secret_service_store(std::chrono::milliseconds timeout = secret_service_default_timeout);

}
