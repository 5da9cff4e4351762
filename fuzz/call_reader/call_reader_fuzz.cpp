// Any bytes as a call body: read as JSON they are refused or give a value no
// deeper than the limit that writes back to text reading as the same value;
// our reader accepts exactly what the JSON library's own reader accepts and
// gives the same value, number kinds and all; the first byte picks a content
// type and some envelope headers, which are admitted only in the one form our
// page sends.

#include "shell/call_reader.h"
#include "strict/json_record.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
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

// Equal values of equal kinds: the library's own comparison takes 1, -0 and
// 1.0 for one another. A float's sign counts too.
bool same(tovrelin::Json const& a, tovrelin::Json const& b)
{
    std::vector<std::pair<tovrelin::Json const*, tovrelin::Json const*>> pending { { &a, &b } };
    while (!pending.empty()) {
        auto [x, y] = pending.back();
        pending.pop_back();
        if (x->type() != y->type())
            return false;
        if (x->is_number_float() && std::signbit(x->get<double>()) != std::signbit(y->get<double>()))
            return false;
        if (!x->is_structured()) {
            if (*x != *y)
                return false;
            continue;
        }
        if (x->size() != y->size())
            return false;
        if (x->is_object()) {
            for (auto i = x->begin(), j = y->begin(); i != x->end(); ++i, ++j) {
                if (i.key() != j.key())
                    return false;
                pending.push_back({ &i.value(), &j.value() });
            }
        } else {
            for (std::size_t i = 0; i < x->size(); ++i)
                pending.push_back({ &(*x)[i], &(*y)[i] });
        }
    }
    return true;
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

    // The library skips a leading byte-order mark, which ours is told to,
    // and takes a NUL byte for the end of the text, which ours refuses as
    // it refuses any byte but white space after the value.
    std::string_view json(reinterpret_cast<char const*>(data), size);
    std::string_view const unmarked = json.starts_with("\xef\xbb\xbf") ? json.substr(3) : json;
    std::size_t const nul = unmarked.find('\0');
    if (nul != std::string_view::npos && strict::parse_json(unmarked, std::numeric_limits<std::size_t>::max(), strict::RepeatedKeys::KeepLast))
        std::abort();
    auto ours = strict::parse_json(unmarked.substr(0, nul), std::numeric_limits<std::size_t>::max(), strict::RepeatedKeys::KeepLast);
    Json const theirs = Json::parse(json.begin(), json.end(), nullptr, false);
    if (bool(ours) == theirs.is_discarded() || (ours && !same(*ours, theirs)))
        std::abort();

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
