#pragma once

#include "app/arguments.h"
#include "app/result.h"
#include "platform/webview_host.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrelin::shell {

// The largest body of an ordinary call; the host stops reading one byte
// past it. The biggest real bodies are whole stores (the library, the
// meetings) and backup files, a few MiB each.
inline constexpr std::size_t max_call_body_bytes = 32 * 1024 * 1024;
// The text-file write carries up to 64 MiB of text as one JSON string, in
// which a character may take two (an escaped quote, backslash or line
// break), beside its path.
inline constexpr std::size_t max_text_file_call_body_bytes = 2 * 64 * 1024 * 1024 + 64 * 1024;
// The most any call may carry: what the host is told to read at most.
inline constexpr std::size_t max_any_call_body_bytes = max_text_file_call_body_bytes;
// The deepest JSON a call may carry (arrays and objects counted alike), so
// that copying and writing a payload never recurse further than this.
inline constexpr std::size_t max_call_nesting = 128;

// Why a call is refused before it reaches a command: the HTTP status of the
// answer and the text the page's promise is rejected with.
struct CallRefusal {
    int status = 400;
    std::string text;
    // A command's own error, answered instead of the text.
    std::optional<AppError> error = std::nullopt;

    bool operator==(CallRefusal const&) const = default;
};

// The body limit of a call to `command` (its decoded name).
std::size_t call_body_limit(std::string_view command);

// The same for a request path as the host sees it ("/write_text_file",
// still percent-encoded), so that a body is cut at its own command's limit
// before it is read.
std::size_t call_body_limit_of_path(std::string_view path);

// The answer to a call to `command` whose body is over its limit: the
// command's own error where it has one.
CallRefusal body_over_limit(std::string_view command);

enum class BodyKind {
    Json = 1,
    Bytes,
};

// The body kind of one of our two content types ("application/json" or
// "application/octet-stream", parameters allowed); nothing for any other.
std::optional<BodyKind> body_kind_of(std::string_view content_type);

// What is checked before the body is looked at. A call is admitted only as a
// POST with one of our content types, from a document whose origin is
// exactly `own_origin` shown in a view whose top page is ours: a sandboxed
// frame's opaque origin reads "null", a foreign frame's its own, and neither
// a form, a link nor a no-cors fetch can send these content types. `name` is
// the decoded command name, for the refusal's text. Any thread.
std::optional<CallRefusal> check_call_envelope(platform::SchemeRequest const& request, std::string_view name, std::string_view own_origin);

// The payload of an admitted call: JSON read with bounded nesting in time
// linear in its size, or the raw bytes. A body the host cut at the cap is
// refused. Runs off the GTK thread: a body at the cap takes some tens of
// milliseconds. Any thread.
Result<Payload, CallRefusal> read_call_payload(BodyKind kind, std::vector<std::uint8_t> body, bool over_cap, std::string_view command = {});

// The value of a header, names compared without regard to case; empty when
// absent.
std::string header_value(platform::HeaderList const& headers, std::string_view name);

}
