/*
 * Checks the first gates a command call passes on the custom scheme, before any routing.
 * check_call_envelope judges method, Origin, Content-Type and top page without reading the body;
 * body_kind_of picks JSON or raw bytes from the Content-Type; and read_call_payload applies the
 * size cap for the command, then parses JSON with a nesting bound. Each refusal is a CallRefusal
 * carrying an HTTP status and text, so tests compare whole values. The text-file write has its own
 * larger limit, which the host can also choose from the request path through
 * call_body_limit_of_path.
 */
#include "shell/call_reader.h"

#include <gtest/gtest.h>

#include <string>

using namespace tovrelin;
using namespace tovrelin::shell;

namespace {

// The shell's own origin. The Origin header must equal it exactly: "null", another site or the
// same origin with a trailing slash are all refused.
constexpr char const* own = "tovrelin://localhost";

std::vector<std::uint8_t> bytes_of(std::string const& text)
{
    return { text.begin(), text.end() };
}

// nested(n) gives n opening then n closing brackets, so nested(2) is "[[]]", nested n levels deep.
std::string nested(std::size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

Result<Payload, CallRefusal> read_json(std::string const& text)
{
    // The false flag means the host did not find the body too large, and no command name is given,
    // so the general cap applies.
    return read_call_payload(BodyKind::Json, bytes_of(text), false);
}

struct EnvelopeCase {
    char const* name;
    std::string method;
    std::string origin; // "-" for no Origin header
    std::string content_type;
    std::string page;
    int refused_status; // 0 when admitted
};

void PrintTo(EnvelopeCase const& value, std::ostream* out)
{
    *out << value.name;
}

class Envelope : public ::testing::TestWithParam<EnvelopeCase> {};

// This test sends the header name as "origin" while other tests send "Origin", so both spellings
// must be found.
TEST_P(Envelope, AdmitsOnlyOurOwnPagesPosts)
{
    EnvelopeCase const& c = GetParam();
    platform::SchemeRequest request;
    request.method = c.method;
    request.page_uri = c.page;
    if (c.origin != "-")
        request.headers.emplace_back("origin", c.origin);
    if (!c.content_type.empty())
        request.headers.emplace_back("Content-Type", c.content_type);
    // The command name only feeds the refusal text.
    std::optional<CallRefusal> refused = check_call_envelope(request, "start_dictation", own);
    if (c.refused_status == 0) {
        EXPECT_EQ(refused, std::nullopt) << refused->text;
    } else {
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, c.refused_status) << refused->text;
    }
}

// Charset parameters and letter case in the content type are accepted, and octet-stream is
// allowed. Any origin other than ours, or a foreign top page, gives 403. GET gives 405 with our
// origin but 403 without one, so origin is judged before method. Text, form and look-alike types,
// or no type, give 415.
INSTANTIATE_TEST_SUITE_P(Cases, Envelope, ::testing::Values(EnvelopeCase { "json_post_of_our_page", "POST", own, "application/json", "tovrelin://localhost/index.html", 0 }, EnvelopeCase { "json_with_charset", "POST", own, "Application/JSON; charset=UTF-8", "tovrelin://localhost/index.html", 0 }, EnvelopeCase { "raw_bytes", "POST", own, "application/octet-stream", "tovrelin://localhost/overlay.html", 0 },
                                              // A sandboxed frame of our own page has an opaque origin.
                                              EnvelopeCase { "opaque_origin_frame", "POST", "null", "application/json", "tovrelin://localhost/index.html", 403 }, EnvelopeCase { "no_origin", "POST", "-", "application/json", "tovrelin://localhost/index.html", 403 }, EnvelopeCase { "foreign_frame", "POST", "https://example.org", "application/json", "tovrelin://localhost/index.html", 403 }, EnvelopeCase { "origin_with_a_path", "POST", "tovrelin://localhost/", "application/json", "tovrelin://localhost/index.html", 403 }, EnvelopeCase { "foreign_top_page", "POST", own, "application/json", "https://example.org/", 403 }, EnvelopeCase { "get_of_our_page", "GET", own, "", "tovrelin://localhost/index.html", 405 }, EnvelopeCase { "get_of_an_opaque_frame", "GET", "-", "", "tovrelin://localhost/index.html", 403 }, EnvelopeCase { "no_cors_text_post", "POST", own, "text/plain;charset=UTF-8", "tovrelin://localhost/index.html", 415 }, EnvelopeCase { "form_post", "POST", own, "application/x-www-form-urlencoded", "tovrelin://localhost/index.html", 415 }, EnvelopeCase { "json_look_alike", "POST", own, "application/jsonp", "tovrelin://localhost/index.html", 415 }, EnvelopeCase { "no_content_type", "POST", own, "", "tovrelin://localhost/index.html", 415 }),
    [](auto const& case_info) { return std::string(case_info.param.name); });

TEST(CallReader, RefusalTextsNameTheCommandAndTheRule)
{
    platform::SchemeRequest request;
    request.method = "POST";
    request.page_uri = "tovrelin://localhost/index.html";
    request.headers = { { "Origin", "null" }, { "Content-Type", "application/json" } };
    // A bad origin gets the same text as an access-table refusal, naming the command.
    EXPECT_EQ(check_call_envelope(request, "plugin:store|set", own), (CallRefusal { 403, "Command plugin:store|set not allowed by ACL" }));
    request.headers = { { "Origin", own } };
    request.method = "GET";
    // With our origin, a GET is refused for its method even though it also lacks a content type,
    // so method is judged before content type.
    EXPECT_EQ(check_call_envelope(request, "x", own), (CallRefusal { 405, "commands are called with POST, not GET" }));
    request.method = "POST";
    // A missing Content-Type is reported as "none".
    EXPECT_EQ(check_call_envelope(request, "x", own), (CallRefusal { 415, "unsupported content type of a call: none" }));
}

TEST(CallReader, NestingIsBoundedAtParse)
{
    // Exactly max_call_nesting levels parse. One level more, or 50000, is refused with the same
    // 400, whose text shows the limit is 128.
    auto deepest = read_json(nested(max_call_nesting));
    ASSERT_TRUE(deepest) << deepest.error().text;
    for (std::size_t depth : { max_call_nesting + 1, std::size_t(50'000) }) {
        auto refused = read_json("{\"event\":\"x\",\"payload\":" + nested(depth) + "}");
        ASSERT_FALSE(refused) << depth;
        EXPECT_EQ(refused.error(), (CallRefusal { 400, "invalid JSON body: nested deeper than 128 levels" })) << depth;
    }
    // Objects count as arrays do.
    std::string objects;
    // Opens max_call_nesting + 1 objects, one level past the limit.
    for (std::size_t i = 0; i <= max_call_nesting; ++i)
        objects += "{\"a\":";
    objects += "1" + std::string(max_call_nesting + 1, '}');
    EXPECT_FALSE(read_json(objects));
}

TEST(CallReader, BodiesPastTheCapAreRefusedUnread)
{
    // The true flag says the host already found the body too large, so the refusal is a 413
    // without the bytes being read; 33554432 is 32 MiB.
    auto over = read_call_payload(BodyKind::Bytes, {}, true);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), (CallRefusal { 413, "request body larger than 33554432 bytes" }));
    // The cap is inclusive: exactly max_call_body_bytes passes, and one byte more is refused.
    auto at_cap = read_call_payload(BodyKind::Bytes, std::vector<std::uint8_t>(max_call_body_bytes, 7), false);
    ASSERT_TRUE(at_cap);
    EXPECT_EQ(std::get<Bytes>(*at_cap).size(), max_call_body_bytes);
    EXPECT_FALSE(read_call_payload(BodyKind::Bytes, std::vector<std::uint8_t>(max_call_body_bytes + 1, 7), false));
}

// A backup between 32 and 64 MiB that reads fine can be written back: the
// text-file write may carry 64 MiB of text however the page escapes it, and a
// body past that is answered with the write's own error, before it is read.
TEST(CallReader, TheTextFileWriteCarries64MiBOfEscapedTextAndAnswersItsOwnErrorPastIt)
{
    std::string text = R"({"path":"/tmp/backup.json","contents":")";
    text.reserve(max_text_file_call_body_bytes);
    // Each repetition is four JSON characters (backslash, quote, backslash, n) that decode to two:
    // a quote and a line feed. So 32 Mi repetitions make about 128 MiB of body but exactly 64 MiB
    // of contents.
    for (std::size_t i = 0; i < 32 * 1024 * 1024; ++i)
        text += "\\\"\\n";
    text += R"("})";
    ASSERT_GT(text.size(), max_call_body_bytes);
    ASSERT_LE(text.size(), max_text_file_call_body_bytes);
    std::vector<std::uint8_t> const body = bytes_of(text);

    auto written = read_call_payload(BodyKind::Json, body, false, "write_text_file");
    ASSERT_TRUE(written) << written.error().text;
    EXPECT_EQ(std::get<Json>(*written).at("contents").get_ref<std::string const&>().size(), 64u * 1024 * 1024);
    // The same body sent to any other command is held to the general 32 MiB cap.
    EXPECT_EQ(read_call_payload(BodyKind::Json, body, false, "plugin:store|set").error(),
        (CallRefusal { 413, "request body larger than 33554432 bytes" }));

    CallRefusal const own_error = body_over_limit("write_text_file");
    EXPECT_EQ(own_error.status, 413);
    // Past its own limit the write answers with an app error carrying the code textContentTooLarge
    // instead of the generic 413 text. The same refusal comes back when the host flags the body as
    // too large.
    EXPECT_EQ(own_error.error, app_error("textContentTooLarge", "Contenu trop volumineux, la limite est de 64 Mio."));
    EXPECT_EQ(read_call_payload(BodyKind::Json, {}, true, "write_text_file").error(), own_error);

    // The host cuts each body at its own command's limit, from the path.
    EXPECT_EQ(call_body_limit_of_path("/write_text_file"), max_text_file_call_body_bytes);
    // The path is percent-decoded before comparing, so an escaped underscore still selects the
    // larger limit, while every other command, escaped or not, gets the general cap.
    EXPECT_EQ(call_body_limit_of_path("/write%5Ftext%5Ffile"), max_text_file_call_body_bytes);
    EXPECT_EQ(call_body_limit_of_path("/plugin%3Astore%7Cset"), max_call_body_bytes);
    EXPECT_EQ(call_body_limit_of_path("/read_text_file"), max_call_body_bytes);
}

TEST(CallReader, JsonReadsAsThePageWroteIt)
{
    // Text left after a complete value is refused, while a leading UTF-8 byte-order mark is
    // skipped.
    EXPECT_EQ(read_json("{ not json").error(), (CallRefusal { 400, "invalid JSON body" }));
    EXPECT_EQ(read_json("{} trailing").error().text, "invalid JSON body");
    EXPECT_EQ(std::get<Json>(*read_json("\xef\xbb\xbf{\"a\":1}")).dump(), R"({"a":1})");
    // A repeated key keeps its first place and its last value, as JSON.parse
    // does, in a small object and in one large enough to be indexed.
    EXPECT_EQ(std::get<Json>(*read_json(R"({"a":1,"b":2,"a":3})")).dump(), R"({"a":3,"b":2})");
    // With 1000 distinct keys plus two repeats, the object keeps 1000 keys in written order. k500
    // takes its later string in place, and k0 is replaced by an object.
    std::string large = "{";
    for (int i = 0; i < 1000; ++i)
        large += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    large += "\"k500\":\"again\",\"k0\":{\"x\":[]}}";
    Json read = std::get<Json>(*read_json(large));
    ASSERT_EQ(read.size(), 1000u);
    auto it = read.begin();
    for (int i = 0; i < 1000; ++i, ++it)
        ASSERT_EQ(it.key(), "k" + std::to_string(i));
    EXPECT_EQ(read["k500"], "again");
    EXPECT_EQ(read["k0"].dump(), R"({"x":[]})");
    EXPECT_EQ(read["k999"], 999);
    // Kinds of numbers stay as written.
    EXPECT_EQ(std::get<Json>(*read_json("[1,-1,1.5,18446744073709551615]")).dump(), "[1,-1,1.5,18446744073709551615]");
}

TEST(CallReader, OurContentTypesOnly)
{
    // Spaces around the type are trimmed and parameters after ';' are ignored; look-alikes and a
    // bare "application" give nullopt.
    EXPECT_EQ(body_kind_of("application/json"), BodyKind::Json);
    EXPECT_EQ(body_kind_of(" application/json ; charset=utf-8"), BodyKind::Json);
    EXPECT_EQ(body_kind_of("application/octet-stream"), BodyKind::Bytes);
    for (char const* other : { "", "text/plain", "application/json5", "multipart/form-data; boundary=x", "application" })
        EXPECT_EQ(body_kind_of(other), std::nullopt) << other;
}

}
