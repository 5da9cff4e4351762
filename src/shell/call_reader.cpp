/*
 * Checks and reads calls that reach the IPC scheme. check_call_envelope settles origin, method and
 * content type from the headers alone. The host caps the body using call_body_limit_of_path.
 * read_call_payload then returns the raw bytes or parses JSON with bounded nesting, and answers
 * bodies over the limit with body_over_limit. Each refusal carries an HTTP status and the text the
 * page sees.
 */
#include "shell/call_reader.h"

#include "shell/access_control.h"
#include "shell/asset_server.h"
#include "strict/json_record.h"

#include <algorithm>

namespace tovrelin::shell {

namespace {

// Only ASCII letters are folded; every other byte must match exactly.
bool same_without_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// " application/json ; charset=utf-8" gives "application/json".
std::string_view media_type_of(std::string_view content_type)
{
    std::string_view type = content_type.substr(0, content_type.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t'))
        type.remove_suffix(1);
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t'))
        type.remove_prefix(1);
    return type;
}

}

std::string header_value(platform::HeaderList const& headers, std::string_view name)
{
    // The first header with the name wins; later repeats are ignored.
    for (auto const& [key, value] : headers) {
        if (same_without_case(key, name))
            return value;
    }
    return {};
}

std::optional<BodyKind> body_kind_of(std::string_view content_type)
{
    std::string_view const type = media_type_of(content_type);
    if (same_without_case(type, "application/json"))
        return BodyKind::Json;
    if (same_without_case(type, "application/octet-stream"))
        return BodyKind::Bytes;
    return std::nullopt;
}

std::optional<CallRefusal> check_call_envelope(platform::SchemeRequest const& request, std::string_view name, std::string_view own_origin)
{
    std::string const own_page = std::string(own_origin) + "/";
    // The Origin header is the calling document's own, frames included; the
    // view's top page only says which window it is.
    if (header_value(request.headers, "Origin") != own_origin || !request.page_uri.starts_with(own_page))
        return CallRefusal { 403, IpcAccessTables::refusal_text(name) };
    if (request.method != "POST")
        return CallRefusal { 405, "commands are called with POST, not " + request.method };
    std::string const content_type = header_value(request.headers, "Content-Type");
    if (!body_kind_of(content_type))
        return CallRefusal { 415, "unsupported content type of a call: " + (content_type.empty() ? std::string("none") : content_type) };
    return std::nullopt;
}

std::size_t call_body_limit(std::string_view command)
{
    // write_text_file gets 134,283,264 bytes; every other command gets 33,554,432.
    return command == "write_text_file" ? max_text_file_call_body_bytes : max_call_body_bytes;
}

std::size_t call_body_limit_of_path(std::string_view path)
{
    if (path.starts_with("/"))
        path.remove_prefix(1);
    // Decoding first means "/write%5Ftext%5Ffile" also gets the text-file limit.
    return call_body_limit(percent_decode(path));
}

CallRefusal body_over_limit(std::string_view command)
{
    if (command == "write_text_file")
        return CallRefusal { 413, "request body larger than " + std::to_string(max_text_file_call_body_bytes) + " bytes",
            app_error("textContentTooLarge", "Contenu trop volumineux, la limite est de 64 Mio.") };
    return CallRefusal { 413, "request body larger than " + std::to_string(call_body_limit(command)) + " bytes" };
}

Result<Payload, CallRefusal> read_call_payload(BodyKind kind, std::vector<std::uint8_t> body, bool over_cap, std::string_view command)
{
    // over_cap reports a body the host stopped reading. The size test also catches a body that was
    // read whole but is over this command's own limit.
    if (over_cap || body.size() > call_body_limit(command))
        return body_over_limit(command);
    if (kind == BodyKind::Bytes)
        return Payload(std::move(body));
    std::string_view text(reinterpret_cast<char const*>(body.data()), body.size());
    // The library's own reader skipped a leading byte-order mark; so does
    // this one.
    if (text.starts_with("\xef\xbb\xbf"))
        text.remove_prefix(3);
    // When a key repeats, the last value is kept.
    auto parsed = strict::parse_json(text, max_call_nesting, strict::RepeatedKeys::KeepLast);
    if (!parsed) {
        std::string const& reason = parsed.error().reason;
        // Only the nesting reason reaches the page; every other parse error shares one generic
        // text.
        if (reason.starts_with("nested deeper"))
            return CallRefusal { 400, "invalid JSON body: " + reason };
        return CallRefusal { 400, "invalid JSON body" };
    }
    return Payload(std::move(*parsed));
}

}
