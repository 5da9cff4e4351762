#pragma once

#include "platform/secret_bytes.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace tovrelin::platform {

// Why a credential call did not succeed.
struct CredentialFailure {
    enum class Kind {
        // The store answered and refused the operation (a locked collection,
        // a denied access…).
        Refused = 1,
        // No store answered: none on the bus, the bus unreachable, or no
        // answer within the store's time-out.
        Unavailable,
    };
    Kind kind;
    // The system's description of the failure, for a detail line.
    std::string text;

    bool operator==(CredentialFailure const&) const = default;
};

// The answer of a write or a removal: nothing, or the failure.
using CredentialOutcome = std::optional<CredentialFailure>;

// The answer of a read: the secret, nothing stored under the target, or the
// failure.
struct CredentialNotFound {
    bool operator==(CredentialNotFound const&) const = default;
};
using CredentialRead = std::variant<SecretBytes, CredentialNotFound, CredentialFailure>;

// The user's credential store, holding one secret per target name. Every call
// blocks the calling thread for at most the store's own time-out, so it runs
// on a blocking-pool thread, never on the GTK thread or the serial command
// thread. Calls may come from several threads at once. No call keeps a copy
// of a secret beyond its own duration.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // Creates the target's item, or replaces the one that exists.
    virtual CredentialOutcome write(std::string_view target, std::span<std::uint8_t const> secret) = 0;
    virtual CredentialRead read(std::string_view target) = 0;
    // Removing a target that holds nothing succeeds.
    virtual CredentialOutcome remove(std::string_view target) = 0;
};

}
