#pragma once

#include "app/json.h"
#include "app/result.h"
#include "platform/secret_bytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace tovrelin::secrets {

// The account session. Its tokens are wiped when the record is released.
struct StoredSession {
    std::string access_token;
    std::optional<std::string> refresh_token;
    std::string email;

    StoredSession() = default;
    StoredSession(std::string access, std::optional<std::string> refresh, std::string address);
    ~StoredSession();
    StoredSession(StoredSession&&) = default;
    StoredSession& operator=(StoredSession&&) = default;
    StoredSession(StoredSession const&) = default;
    StoredSession& operator=(StoredSession const&) = default;

    bool operator==(StoredSession const&) const = default;
};

// Reads the record from a parsed JSON value (the command argument). Other keys
// are ignored; a missing `accessToken` or `email`, a value of the wrong type or
// a value that is not an object fails with the reader's reason, such as
// "missing field `email`". An absent or null `refreshToken` reads as none.
Result<StoredSession, std::string> read_stored_session(Json const& value);

// Reads the stored blob: exactly one JSON value holding the record, with
// nothing but blanks around it; a key given twice at the top makes it
// invalid, as does anything `read_stored_session` refuses.
std::optional<StoredSession> parse_stored_session(std::string_view text);

// {"accessToken":…,"refreshToken":…|null,"email":…}
Json stored_session_json(StoredSession const& session);

enum class SerializeFailure {
    TooLarge = 1,
    Invalid,
};

// The compact JSON text of the record (keys in the order above, a missing
// refresh token as null), written once into a buffer of its exact size.
Result<platform::SecretBytes, SerializeFailure> serialize_stored_session(StoredSession const& session);

}
