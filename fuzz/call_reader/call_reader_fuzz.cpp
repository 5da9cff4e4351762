// Any bytes as a call body: read as JSON they are refused or give a value no
// deeper than the limit that writes back to text reading as the same value;
// the first byte picks a content type and some envelope headers, which are
// admitted only in the one form our page sends.

#include "shell/call_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::size_t depth_of(tovrelin::Json const& value)
{
    // Iterative, so that a fault of the reader shows as a failed check, not
    // as this function's own overflow.
    std::size_t deepest = 0;
    std::vector<std::pair<tovrelin::Json const*, std::size_t>> pending { { &value, 0 } };
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured())
            continue;
        deepest = std::max(deepest, depth + 1);
        if (depth + 1 > tovrelin::shell::max_call_nesting)
            return deepest;
        for (auto const& child : *node)
            pending.push_back({ &child, depth + 1 });
    }
    return deepest;
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace tovrelin;
    using namespace tovrelin::shell;
    std::vector<std::uint8_t> body(data, data + size);

    auto read = read_call_payload(BodyKind::Json, body, false);
    if (read) {
        Json const& value = std::get<Json>(*read);
        if (depth_of(value) > max_call_nesting)
            std::abort();
        std::string const text = value.dump(-1, ' ', false, Json::error_handler_t::strict);
        auto again = read_call_payload(BodyKind::Json, std::vector<std::uint8_t>(text.begin(), text.end()), false);
        if (!again || std::get<Json>(*again) != value)
            std::abort();
    } else if (read.error().status != 400) {
        std::abort();
    }

    auto bytes = read_call_payload(BodyKind::Bytes, body, false);
    if (!bytes || std::get<Bytes>(*bytes) != body)
        std::abort();

    // Headers from the input: only our origin, our page, POST and one of our
    // content types pass.
    std::string const text(reinterpret_cast<char const*>(data), size);
    std::size_t const cut = text.find('\n');
    platform::SchemeRequest request;
    request.method = size > 0 && (data[0] & 1) ? "POST" : "GET";
    request.page_uri = "tovrelin://localhost/index.html";
    request.headers = { { "Origin", text.substr(0, cut) }, { "Content-Type", cut == std::string::npos ? std::string() : text.substr(cut + 1) } };
    if (!check_call_envelope(request, "x", "tovrelin://localhost")) {
        if (request.method != "POST" || request.headers[0].second != "tovrelin://localhost" || !body_kind_of(request.headers[1].second))
            std::abort();
    }
    return 0;
}
