/*
 * Tests the strict building blocks the manifest code relies on. Base64 decoding accepts only the
 * canonical form, and the JSON parser refuses what lenient parsers keep. Typed readers and
 * record_fields read objects or positional arrays. Absolute URLs parse and serialize, Ed25519
 * verification and key checks are covered, and SHA-256 file digests are checked. Most checks are
 * gtest tables whose cases are named by text or name.
 */
#include "engine_test_support.h"
#include "strict/base64.h"
#include "strict/crypto.h"
#include "strict/json_record.h"
#include "strict/url.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <thread>

#include <array>
#include <string>

using namespace tovrelin;
using namespace tovrelin::strict;

namespace {

std::string text_of(std::vector<std::uint8_t> const& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

struct Base64Case {
    char const* text;
    char const* decoded; // nullptr: refused
};

void PrintTo(Base64Case const& value, std::ostream* out)
{
    *out << value.text;
}

class Base64Decode : public ::testing::TestWithParam<Base64Case> {};

// A decoded text must also re-encode to exactly itself, so only one text is accepted for each byte
// string.
TEST_P(Base64Decode, AcceptsOnlyTheCanonicalForm)
{
    auto const& c = GetParam();
    auto decoded = decode_base64(c.text);
    if (!c.decoded) {
        EXPECT_FALSE(decoded) << c.text;
        return;
    }
    ASSERT_TRUE(decoded) << c.text;
    EXPECT_EQ(text_of(*decoded), c.decoded);
    EXPECT_EQ(encode_base64(*decoded), c.text);
}

// In "Zg==", Z is 25 and g is 32, giving bits 011001 100000. The first eight bits, 0x66, decode to
// "f", and the four leftover bits are zero. h is 33, so "Zh==" leaves the leftover bits 0001 and
// is refused. "Zm9v\x80" ends in a byte outside the alphabet.
INSTANTIATE_TEST_SUITE_P(Cases, Base64Decode, ::testing::Values(Base64Case { "", "" }, Base64Case { "Zg==", "f" }, Base64Case { "Zm8=", "fo" }, Base64Case { "Zm9v", "foo" }, Base64Case { "Zm9vYg==", "foob" }, Base64Case { "+/+/", "\xfb\xff\xbf" }, Base64Case { "Zg", nullptr }, // padding missing
                                                  Base64Case { "Zg=", nullptr },                                                                                                                                                                                                      // padding short
                                                  Base64Case { "Zh==", nullptr },                                                                                                                                                                                                     // leftover bits set
                                                  Base64Case { "Zm9=", nullptr },                                                                                                                                                                                                     // leftover bits set
                                                  Base64Case { "Zm9v\n", nullptr },                                                                                                                                                                                                   // line break
                                                  Base64Case { "Zm 9v", nullptr },                                                                                                                                                                                                    // white space
                                                  Base64Case { " Zm9v", nullptr }, Base64Case { "Zm9v====", nullptr }, Base64Case { "Z===", nullptr }, Base64Case { "=Zm9", nullptr }, Base64Case { "Zg==Zg==", nullptr },                                                            // padding inside
                                                  Base64Case { "-_-_", nullptr },                                                                                                                                                                                                     // URL-safe alphabet
                                                  Base64Case { "Zm9v\x80", nullptr }),
    [](auto const& case_info) { return engine_testing::case_name(case_info.index, case_info.param.text); });

constexpr char const* smile_bytes = "\xf0\x9f\x98\x80";

struct JsonCase {
    char const* name;
    std::string_view text;
    bool accepted;
};

void PrintTo(JsonCase const& value, std::ostream* out)
{
    *out << value.name;
}

class StrictJson : public ::testing::TestWithParam<JsonCase> {};

TEST_P(StrictJson, RefusesWhatALenientParserKeeps)
{
    auto const& c = GetParam();
    EXPECT_EQ(bool(parse_json(c.text)), c.accepted) << c.text;
}

// Escaped NUL and float underflow are accepted. Raw control characters, float overflow and
// surrogates are refused, whether lone escapes or UTF-8-encoded, as are overlong forms and bytes
// past the last code point. The nul_after_the_value view has an explicit length of 4, so the NUL
// and "x" reach the parser. The same key in two separate objects is allowed; a repeated key within
// one object is not.
INSTANTIATE_TEST_SUITE_P(Cases, StrictJson, ::testing::Values(JsonCase { "object", R"({"a":1,"b":[1,2,{"c":null}]})", true }, JsonCase { "surrounding_white_space", " \t\r\n{\"a\":1} \n", true }, JsonCase { "duplicate_key", R"({"a":1,"a":1})", false }, JsonCase { "nested_duplicate_key", R"({"a":{"b":1,"b":2}})", false }, JsonCase { "same_key_in_two_objects", R"([{"a":1},{"a":2}])", true }, JsonCase { "trailing_text", R"({"a":1} x)", false }, JsonCase { "second_value", R"({"a":1}{})", false }, JsonCase { "trailing_comma", R"({"a":1,})", false }, JsonCase { "byte_order_mark", "\xef\xbb\xbf{}", false }, JsonCase { "comment", "{} // no", false }, JsonCase { "invalid_utf8_in_string", "{\"a\":\"\xc3\x28\"}", false }, JsonCase { "lone_surrogate", R"({"a":"\ud800"})", false }, JsonCase { "leading_zero", R"({"a":01})", false }, JsonCase { "too_deep", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]", false }, JsonCase { "empty", "", false }, JsonCase { "nul_after_the_value", std::string_view("{}\0x", 4), false }, JsonCase { "escaped_nul", R"(["\u0000"])", true }, JsonCase { "raw_control_character", "[\"a\tb\"]", false }, JsonCase { "encoded_surrogate", "[\"\xed\xa0\x80\"]", false }, JsonCase { "overlong_form", "[\"\xc0\xaf\"]", false }, JsonCase { "past_the_last_code_point", "[\"\xf4\x90\x80\x80\"]", false }, JsonCase { "surrogate_pair", R"(["\ud83d\ude00"])", true }, JsonCase { "high_surrogate_then_other_escape", R"(["\ud83d\n"])", false }, JsonCase { "float_overflow", "[1e400]", false }, JsonCase { "float_underflow", "[1e-400]", true }, JsonCase { "unknown_escape", R"(["\x41"])", false }),
    [](auto const& case_info) { return std::string(case_info.param.name); });

// Strings are scanned eight bytes at a time: each kind of stop at every
// place around a word's edges, and a string ending there.
TEST(StrictJson, ReadsStringsWhateverWhereTheirEscapesFall)
{
    struct Stop {
        std::string written;
        std::string read;
    };
    Stop const stops[] = { { R"(\n)", "\n" }, { R"(\")", "\"" }, { R"(\u00e9)", "\xc3\xa9" }, { R"(\ud83d\ude00)", smile_bytes }, { "\xc3\xa9", "\xc3\xa9" }, { smile_bytes, smile_bytes }, { "", "" } };
    for (Stop const& stop : stops) {
        // The filler always totals 17 characters. As before runs from 0 to 17, the stop's first
        // byte takes every position across two full 8-byte words and one more. With the empty
        // stop, only the a/b boundary moves.
        for (std::size_t before = 0; before < 18; ++before) {
            std::string const text = "[\"" + std::string(before, 'a') + stop.written + std::string(17 - before, 'b') + "\"]";
            auto value = parse_json(text);
            ASSERT_TRUE(value) << text;
            EXPECT_EQ((*value)[0], std::string(before, 'a') + stop.read + std::string(17 - before, 'b')) << text;
        }
    }
}

TEST(StrictJson, KeepsTheWrittenKindOfNumbers)
{
    auto value = parse_json(R"([1, 1.0, -0, -1, 18446744073709551615, 18446744073709551616])");
    ASSERT_TRUE(value);
    auto const& v = *value;
    // read_unsigned takes an inclusive maximum. It refuses numbers written as floats, such as 1.0,
    // and negative values. "-0" is accepted as an integer.
    EXPECT_TRUE(read_unsigned(v[0], 10));
    EXPECT_FALSE(read_unsigned(v[1], 10)) << "1.0 is not an integer";
    EXPECT_TRUE(read_unsigned(v[2], 10));
    EXPECT_FALSE(read_unsigned(v[3], 10));
    EXPECT_EQ(*read_unsigned(v[4], UINT64_MAX), UINT64_MAX);
    EXPECT_FALSE(read_unsigned(v[5], UINT64_MAX)) << "past 2^64 - 1 the number is a float";
    // A maximum of 0 refuses 1.
    EXPECT_FALSE(read_unsigned(v[0], 0)) << "above the maximum";
}

struct RecordCase {
    char const* name;
    char const* text;
    bool accepted;
};

void PrintTo(RecordCase const& value, std::ostream* out)
{
    *out << value.name;
}

class StrictRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(StrictRecord, TakesExactlyTheFieldsInEitherForm)
{
    static constexpr std::array<std::string_view, 2> fields { "name", "count" };
    auto const& c = GetParam();
    auto value = parse_json(c.text);
    ASSERT_TRUE(value) << c.text;
    // record_fields returns one pointer per name in fields, in the order of fields whatever the
    // key order of the object. In the array form, positions map to fields in turn. Keys match
    // case-sensitively, and the count must be exact.
    auto record = record_fields(*value, fields);
    ASSERT_EQ(bool(record), c.accepted) << c.text;
    if (c.accepted) {
        EXPECT_EQ(*read_string(*(*record)[0]), "x");
        EXPECT_EQ(*read_unsigned(*(*record)[1], 9), 3u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StrictRecord, ::testing::Values(RecordCase { "object", R"({"name":"x","count":3})", true }, RecordCase { "object_other_order", R"({"count":3,"name":"x"})", true }, RecordCase { "array", R"(["x",3])", true }, RecordCase { "extra_key", R"({"name":"x","count":3,"more":1})", false }, RecordCase { "missing_key", R"({"name":"x"})", false }, RecordCase { "key_of_other_case", R"({"Name":"x","count":3})", false }, RecordCase { "array_too_short", R"(["x"])", false }, RecordCase { "array_too_long", R"(["x",3,4])", false }, RecordCase { "string", R"("x")", false }, RecordCase { "null", "null", false }),
    [](auto const& case_info) { return std::string(case_info.param.name); });

TEST(StrictValues, RefuseOtherKinds)
{
    auto value = parse_json(R"(["1", 1, null, true, ["a", 2], ["a", "b"]])");
    ASSERT_TRUE(value);
    EXPECT_FALSE(read_unsigned((*value)[0], 9)) << "no string reads as a number";
    EXPECT_FALSE(read_string((*value)[1])) << "no number reads as a string";
    EXPECT_FALSE(read_string((*value)[2]));
    EXPECT_FALSE(read_unsigned((*value)[3], 9));
    // read_string_list refuses an array that holds anything other than strings.
    EXPECT_FALSE(read_string_list((*value)[4]));
    EXPECT_EQ(read_string_list((*value)[5])->size(), 2u);
}

struct UrlCase {
    char const* text;
    char const* serialized; // nullptr: does not parse
};

void PrintTo(UrlCase const& value, std::ostream* out)
{
    *out << value.text;
}

class AbsoluteUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(AbsoluteUrl, ParsesLikeTheUrlStandard)
{
    auto const& c = GetParam();
    auto url = parse_absolute_url(c.text);
    if (!c.serialized) {
        // On a failed parse the test expects url to be empty.
        EXPECT_FALSE(url) << c.text << " parsed as " << url->serialize();
        return;
    }
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->serialize(), c.serialized);
}

// Scheme and host are lowercased and the default port dropped. Dot segments resolve, including
// percent-encoded ones. Backslashes act as slashes, outer white space is stripped and an inner
// space becomes %20. An empty query "?" is kept. Refused: no host, a port of 99999 or "8a", an
// octet of 256, an unclosed bracket, relative text and a scheme starting with a digit.
INSTANTIATE_TEST_SUITE_P(Cases, AbsoluteUrl, ::testing::Values(UrlCase { "https://example.com", "https://example.com/" }, UrlCase { "HTTPS://Example.COM:443/a/./b/../c?q=1#f", "https://example.com/a/c?q=1#f" }, UrlCase { "https://example.com:8443/x?", "https://example.com:8443/x?" }, UrlCase { "https:example.com/x", "https://example.com/x" }, UrlCase { "https:\\\\example.com\\a\\b", "https://example.com/a/b" }, UrlCase { "  https://example.com/a b\n", "https://example.com/a%20b" }, UrlCase { "https://user:pw@example.com/", "https://user:pw@example.com/" }, UrlCase { "https://@example.com/", "https://example.com/" }, UrlCase { "https://127.0.0.1:9000/", "https://127.0.0.1:9000/" }, UrlCase { "https://[::1]:9000/", "https://[::1]:9000/" }, UrlCase { "https://example.com/%2e%2E/x/y/..", "https://example.com/x/" }, UrlCase { "mailto:someone@example.com", "mailto:someone@example.com" }, UrlCase { "file:///yae../x", "file:///yae../x" }, UrlCase { "file://localhost/a/../b", "file:///b" }, UrlCase { "file:x", "file:///x" }, UrlCase { "file://:/x", nullptr }, UrlCase { "x:/.//p", "x:/.//p" }, UrlCase { "http://example.com/", "http://example.com/" }, UrlCase { "https://", nullptr }, UrlCase { "https://:443/", nullptr }, UrlCase { "https://user@/", nullptr }, UrlCase { "https://exa mple.com/", nullptr }, UrlCase { "https://example.com:99999/", nullptr }, UrlCase { "https://example.com:8a/", nullptr }, UrlCase { "https://256.0.0.1/", nullptr }, UrlCase { "https://[::1/", nullptr }, UrlCase { "/relative/path", nullptr }, UrlCase { "example.com/x", nullptr }, UrlCase { "1https://example.com/", nullptr }, UrlCase { "", nullptr }),
    [](auto const& case_info) { return engine_testing::case_name(case_info.index, case_info.param.text); });

TEST(Ed25519, VerifiesOnlyTheSignedBytes)
{
    auto const& keys = engine_testing::test_key_pair();
    std::string message = "signed bytes";
    std::span<std::uint8_t const> bytes(reinterpret_cast<std::uint8_t const*>(message.data()), message.size());
    // The signature comes back as base64 and is decoded into the fixed 64-byte Ed25519Signature.
    auto signature_bytes = *decode_base64(signing::sign_base64(keys, bytes));
    Ed25519Signature signature;
    std::copy(signature_bytes.begin(), signature_bytes.end(), signature.begin());
    EXPECT_TRUE(verify_ed25519(keys.public_key, bytes, signature));
    // Dropping the last message byte, or flipping the low bit of signature byte 10, must each make
    // verification fail.
    EXPECT_FALSE(verify_ed25519(keys.public_key, bytes.first(bytes.size() - 1), signature));
    signature[10] ^= 1;
    EXPECT_FALSE(verify_ed25519(keys.public_key, bytes, signature));
}

TEST(Ed25519, RefusesKeysOffTheCurveOrOfSmallOrder)
{
    // The key check refuses both points off the curve and points of small order.
    EXPECT_TRUE(is_valid_ed25519_public_key(engine_testing::test_key_pair().public_key));
    Ed25519PublicKey identity {};
    identity[0] = 1; // the neutral point, of order 1
    EXPECT_FALSE(is_valid_ed25519_public_key(identity));
    Ed25519PublicKey off_curve {};
    off_curve[0] = 2; // y = 2 has no x on the curve
    EXPECT_FALSE(is_valid_ed25519_public_key(off_curve));
}

TEST(FileDigest, MatchesSizeAndDigestOfTheWholeFile)
{
    engine_testing::TemporaryFolder folder;
    auto file = folder.path() / "f";
    // Spans more than one 131,072-byte read.
    std::string content(300000, 'x');
    // 300000 bytes need three 131072-byte reads, since 2 × 131072 is 262144. The final byte
    // differs, so a digest of only the first reads would not match.
    content[299999] = 'y';
    engine_testing::write_file(file, content);
    auto digest = sha256_of_file(file);
    ASSERT_TRUE(digest);
    std::string hex = to_lower_hex(*digest);
    // file_matches_digest accepts uppercase hex. It refuses a wrong size, a 63-character digest, a
    // missing path and a directory.
    EXPECT_TRUE(file_matches_digest(file, content.size(), hex));
    std::string upper = hex;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(file_matches_digest(file, content.size(), upper));
    EXPECT_FALSE(file_matches_digest(file, content.size() - 1, hex));
    EXPECT_FALSE(file_matches_digest(file, content.size(), hex.substr(1)));
    EXPECT_FALSE(file_matches_digest(folder.path() / "absent", content.size(), hex));
    EXPECT_FALSE(file_matches_digest(folder.path(), content.size(), hex));
}

// The file's name exchanged with a FIFO's, over and over, while its digest
// is checked: every check answers, none waits in the FIFO for a writer (one
// that did would never let the check thread end).
TEST(FileDigest, AFileSwappedWithAFifoNeverHoldsTheCheck)
{
    engine_testing::TemporaryFolder folder;
    std::filesystem::path const file = folder.path() / "f";
    std::filesystem::path const fifo = folder.path() / "fifo";
    std::string const content = "model bytes";
    engine_testing::write_file(file, content);
    std::string const hex = to_lower_hex(*sha256_of_file(file));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // stop is atomic because the checker thread reads it while this thread writes it. checks and
    // matches are plain ints, read only after join.
    std::atomic<bool> stop = false;
    int checks = 0;
    int matches = 0;
    std::thread checker([&] {
        while (!stop) {
            // matches is only reported. Any single check may land on the FIFO's name, and must
            // answer without blocking.
            matches += file_matches_digest(file, content.size(), hex) ? 1 : 0;
            checks += 1;
        }
    });
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // RENAME_EXCHANGE swaps the two names in one step. Swapping continues past two seconds until
    // the count is even, so "f" names the regular file again for the final check.
    for (int swaps = 0; std::chrono::steady_clock::now() < until || swaps % 2 != 0; ++swaps)
        ASSERT_EQ(::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, fifo.c_str(), RENAME_EXCHANGE), 0);
    stop = true;
    checker.join();
    EXPECT_GT(checks, 0);
    EXPECT_TRUE(file_matches_digest(file, content.size(), hex));
    // The counts are printed after "# " as diagnostic output only; nothing asserts on matches.
    std::cout << "# " << checks << " checks, " << matches << " on the file\n";
}

}
