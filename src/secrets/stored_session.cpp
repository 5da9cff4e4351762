/*
 * Converts the account session record between JSON values, stored text and a serialized byte
 * buffer, and wipes its tokens on release. Command arguments go through read_stored_session.
 * Stored blobs go through parse_stored_session, which adds syntax and duplicate-key checks before
 * calling the same reader. Saving uses serialize_stored_session, which checks UTF-8, counts the
 * output size in a first pass and then writes the same bytes into an exactly sized buffer in a
 * second pass.
 */
#include "secrets/stored_session.h"

#include "app/arguments.h"
#include "text/utf8.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <set>

namespace tovrelin::secrets {

namespace {

// Zeroes the string's bytes in place through the platform routine; the string keeps its length.
void wipe(std::string& text)
{
    platform::secure_zero(text.data(), text.size());
}

// Nothing when `key` holds a string, else the reader's reason.
std::optional<std::string> text_field_problem(Json const& object, char const* key)
{
    auto found = object.find(key);
    if (found == object.end())
        return std::string("missing field `") + key + "`";
    if (!found->is_string())
        return "invalid type: " + describe_json_value(*found) + ", expected a string";
    return std::nullopt;
}

// The escaped form of one JSON string, quotes included; `out` null counts only.
std::uint64_t write_json_string(std::string_view text, std::uint8_t* out)
{
    static char const hex[] = "0123456789abcdef";
    std::uint64_t length = 0;
    auto put = [&](char c) {
        if (out)
            out[length] = static_cast<std::uint8_t>(c);
        ++length;
    };
    // Example: the text a"b comes out as "a\"b", six bytes with the surrounding quotes.
    put('"');
    for (char c : text) {
        auto const byte = static_cast<std::uint8_t>(c);
        switch (c) {
        case '"':
            put('\\');
            put('"');
            break;
        case '\\':
            put('\\');
            put('\\');
            break;
        case '\b':
            put('\\');
            put('b');
            break;
        case '\f':
            put('\\');
            put('f');
            break;
        case '\n':
            put('\\');
            put('n');
            break;
        case '\r':
            put('\\');
            put('r');
            break;
        case '\t':
            put('\\');
            put('t');
            break;
        default:
            if (byte < 0x20) {
                put('\\');
                put('u');
                put('0');
                put('0');
                put(hex[byte >> 4]);
                put(hex[byte & 0x0F]);
            } else {
                put(c);
            }
        }
    }
    put('"');
    return length;
}

// Works in the same two modes as write_json_string: with `out` null it only adds up the length,
// otherwise it writes at the running offset, so the buffer passed in must hold at least the
// counted size.
std::uint64_t write_session(StoredSession const& session, std::uint8_t* out)
{
    std::uint64_t length = 0;
    auto put = [&](std::string_view raw) {
        if (out)
            std::memcpy(out + length, raw.data(), raw.size());
        length += raw.size();
    };
    // Each string writer gets the position just past what has been written so far.
    auto put_string = [&](std::string_view text) { length += write_json_string(text, out ? out + length : nullptr); };
    put(R"({"accessToken":)");
    put_string(session.access_token);
    put(R"(,"refreshToken":)");
    if (session.refresh_token)
        put_string(*session.refresh_token);
    else
        put("null");
    put(R"(,"email":)");
    put_string(session.email);
    put("}");
    return length;
}

}

StoredSession::StoredSession(std::string access, std::optional<std::string> refresh, std::string address)
    : access_token(std::move(access))
    , refresh_token(std::move(refresh))
    , email(std::move(address))
{
}

// Only the tokens are wiped; the email is left as it is.
StoredSession::~StoredSession()
{
    wipe(access_token);
    if (refresh_token)
        wipe(*refresh_token);
}

Result<StoredSession, std::string> read_stored_session(Json const& value)
{
    if (!value.is_object())
        return "invalid type: " + describe_json_value(value) + ", expected struct StoredSession";
    // Fields are checked in the order accessToken, refreshToken, email, so the first failing field
    // decides the reason returned.
    if (auto problem = text_field_problem(value, "accessToken"))
        return std::move(*problem);
    std::optional<std::string> refresh;
    auto found = value.find("refreshToken");
    // A null value counts as no refresh token, the same as a missing key.
    if (found != value.end() && !found->is_null()) {
        if (!found->is_string())
            return "invalid type: " + describe_json_value(*found) + ", expected a string";
        refresh = found->get<std::string>();
    }
    if (auto problem = text_field_problem(value, "email"))
        return std::move(*problem);
    return StoredSession(value["accessToken"].get<std::string>(), std::move(refresh), value["email"].get<std::string>());
}

std::optional<StoredSession> parse_stored_session(std::string_view text)
{
    // The parser keeps the last of two equal keys; the record refuses them.
    std::set<std::string> top_keys;
    bool duplicate = false;
    auto watch_keys = [&](int depth, Json::parse_event_t event, Json& parsed) {
        // Keys at depth 1 are the top-level object's keys. A key seen before sets the flag, and
        // the callback still returns true so parsing goes on.
        if (event == Json::parse_event_t::key && depth == 1 && !top_keys.insert(parsed.get<std::string>()).second)
            duplicate = true;
        return true;
    };
    // With exceptions turned off, malformed text yields a discarded value instead of throwing.
    Json value = Json::parse(text.begin(), text.end(), watch_keys, false);
    if (value.is_discarded() || duplicate)
        return std::nullopt;
    auto session = read_stored_session(value);
    if (!session)
        return std::nullopt;
    return std::move(session).value();
}

Json stored_session_json(StoredSession const& session)
{
    Json object = Json::object();
    object["accessToken"] = session.access_token;
    object["refreshToken"] = session.refresh_token ? Json(*session.refresh_token) : Json(nullptr);
    object["email"] = session.email;
    return object;
}

Result<platform::SecretBytes, SerializeFailure> serialize_stored_session(StoredSession const& session)
{
    // Malformed UTF-8 in any present field is refused before anything is measured or allocated.
    if (!text::is_valid_utf8(session.access_token) || !text::is_valid_utf8(session.email) || (session.refresh_token && !text::is_valid_utf8(*session.refresh_token)))
        return SerializeFailure::Invalid;
    // This first pass, with a null buffer, only counts; the second pass writes the same bytes, so
    // the two passes must stay in step.
    std::uint64_t const length = write_session(session, nullptr);
    // Sizes above the 32-bit unsigned maximum are refused as TooLarge.
    if (length > std::numeric_limits<std::uint32_t>::max())
        return SerializeFailure::TooLarge;
    platform::SecretBytes buffer(static_cast<std::size_t>(length));
    write_session(session, buffer.data());
    return buffer;
}

}
