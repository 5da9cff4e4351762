/*
 * Tests the signed-manifest path. A manifest is built as JSON, signed with the test key pair
 * through signing::sign_manifest, and passed to verify_manifest_envelope. The result is reduced to
 * "ok" or to its error code, so each table row compares one string. Parameterised tables cover
 * field rules, envelope and signature encoding, locale matching and manifest URL building. Single
 * tests cover the array form, duplicate keys, trailing text, envelope reading and writing, and
 * loading the public key text.
 */
#include "engine_test_support.h"
#include "strict/base64.h"
#include "whisper_install/manifest.h"
#include "whisper_install/manifest_key.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace tovrelin;

namespace {

// 64 lowercase hex characters, the length of a SHA-256 digest in hex. Both artifacts use it, so
// the baseline passes the digest-format rule.
std::string const digest_a(64, 'a');

// Baseline for every field case. The "good" row proves it verifies as "ok", so each other row
// differs from it only by the change it names. digest_a is spliced between raw-string pieces into
// both sha256 fields.
Json good_manifest()
{
    return Json::parse(R"({
        "version": 1,
        "platform": "linux-x86_64",
        "model_id": "ggml-base",
        "variant": "balanced",
        "locales": ["fr", "en"],
        "runtime": {"url": "https://cdn.example.com/engine", "sha256": ")"
        + digest_a + R"(", "size": 1000},
        "model": {"url": "https://cdn.example.com/model.bin", "sha256": ")"
        + digest_a + R"(", "size": 2000}
    })");
}

// Always signs with engine_testing::test_key_pair, the same pair whose public key verify uses. A
// signature mismatch can then only come from what a test changed after signing.
Envelope sign(std::string const& manifest_text)
{
    return signing::sign_manifest(engine_testing::test_key_pair(), manifest_text);
}

Result<Manifest> verify(Envelope const& envelope)
{
    return verify_manifest_envelope(envelope, engine_testing::test_key_pair().public_key);
}

// Collapses a result into one comparable string, "ok" on success and the error's code otherwise,
// so expected outcomes in the tables are plain strings.
std::string code_of(Result<Manifest> const& result)
{
    return result ? std::string("ok") : result.error().code;
}

// A named edit applied to good_manifest, with the code expected once the edited manifest is signed
// and verified.
struct FieldCase {
    char const* name;
    std::function<void(Json&)> change;
    char const* code;
};

// gtest calls this to print a parameter on failure, so only the case name is shown instead of the
// raw bytes of the std::function.
void PrintTo(FieldCase const& value, std::ostream* out)
{
    *out << value.name;
}

class ManifestFields : public ::testing::TestWithParam<FieldCase> {};

// The change is made before signing, so the signature always matches. Any refusal therefore comes
// from the manifest rules rather than from the signature check.
TEST_P(ManifestFields, SignedManifestIsCheckedFieldByField)
{
    Json manifest = good_manifest();
    GetParam().change(manifest);
    EXPECT_EQ(code_of(verify(sign(manifest.dump()))), GetParam().code);
}

// Writes value at a JSON pointer such as "/model/size" or "/locales/0". The pointer is captured as
// a char const*, so it must outlive the lambda; the string literals passed here do.
std::function<void(Json&)> set(char const* pointer, Json value)
{
    return [pointer, value](Json& m) { m[Json::json_pointer(pointer)] = value; };
}

// Replaces the "url" member of the artifact object named by role, "runtime" or "model".
std::function<void(Json&)> set_artifact_url(char const* role, char const* url)
{
    return [role, url](Json& m) { m[role]["url"] = url; };
}

// Limits are tested in accepted/refused pairs: model_id 200/201, locales 256/257, one locale
// 64/65, runtime size 150000000/150000001, model size 2000000000/2000000001. Wrong types (1.0 or
// "1" as version, negative or float size, numeric url, relative url) give manifestInvalid. Bad
// values inside an artifact (size 0, a 63- or 65-character digest, a non-hex letter, http,
// credentials, any fragment) give manifestArtifactInvalid. Uppercase hex, a port with a query and
// an uppercase scheme are accepted. 4294967297 is 2^32 + 1.
INSTANTIATE_TEST_SUITE_P(Cases, ManifestFields, ::testing::Values(FieldCase { "good", [](Json&) {}, "ok" }, FieldCase { "extra_key", set("/extra", 1), "manifestInvalid" }, FieldCase { "extra_artifact_key", set("/model/mirror", "x"), "manifestInvalid" }, FieldCase { "missing_key", [](Json& m) { m.erase("locales"); }, "manifestInvalid" }, FieldCase { "version_2", set("/version", 2), "manifestInvalid" }, FieldCase { "version_float", set("/version", 1.0), "manifestInvalid" }, FieldCase { "version_string", set("/version", "1"), "manifestInvalid" }, FieldCase { "version_too_large_to_read", set("/version", 4294967297ull), "manifestInvalid" }, FieldCase { "platform_windows", set("/platform", "windows-x86_64"), "manifestInvalid" }, FieldCase { "platform_case", set("/platform", "Linux-x86_64"), "manifestInvalid" }, FieldCase { "model_id_200", set("/model_id", std::string(200, 'm')), "ok" }, FieldCase { "model_id_201", set("/model_id", std::string(201, 'm')), "manifestInvalid" }, FieldCase { "model_id_spaces", set("/model_id", "   "), "manifestInvalid" }, FieldCase { "model_id_unicode_spaces", set("/model_id", "\u3000\u00a0"), "manifestInvalid" }, FieldCase { "model_id_empty", set("/model_id", ""), "manifestInvalid" }, FieldCase { "variant_fast", set("/variant", "fast"), "ok" }, FieldCase { "variant_accurate", set("/variant", "accurate"), "ok" }, FieldCase { "variant_capital", set("/variant", "Fast"), "manifestInvalid" }, FieldCase { "locales_256", set("/locales", std::vector<std::string>(256, "fr")), "ok" }, FieldCase { "locales_257", set("/locales", std::vector<std::string>(257, "fr")), "manifestInvalid" }, FieldCase { "locales_none", set("/locales", Json::array()), "manifestInvalid" }, FieldCase { "locale_64", set("/locales/0", std::string(64, 'l')), "ok" }, FieldCase { "locale_65", set("/locales/0", std::string(65, 'l')), "manifestInvalid" }, FieldCase { "locale_empty", set("/locales/0", ""), "manifestInvalid" }, FieldCase { "locale_number", set("/locales/0", 7), "manifestInvalid" }, FieldCase { "runtime_150000000", set("/runtime/size", 150000000), "ok" }, FieldCase { "runtime_150000001", set("/runtime/size", 150000001), "manifestArtifactInvalid" }, FieldCase { "model_2000000000", set("/model/size", 2000000000), "ok" }, FieldCase { "model_2000000001", set("/model/size", 2000000001), "manifestArtifactInvalid" }, FieldCase { "size_0", set("/model/size", 0), "manifestArtifactInvalid" }, FieldCase { "size_negative", set("/model/size", -1), "manifestInvalid" }, FieldCase { "size_float", set("/model/size", 2000.0), "manifestInvalid" }, FieldCase { "sha256_upper", set("/model/sha256", std::string(64, 'F')), "ok" }, FieldCase { "sha256_63", set("/model/sha256", std::string(63, 'a')), "manifestArtifactInvalid" }, FieldCase { "sha256_65", set("/model/sha256", std::string(65, 'a')), "manifestArtifactInvalid" }, FieldCase { "sha256_letter_after_f", set("/runtime/sha256", std::string(63, 'a') + "g"), "manifestArtifactInvalid" }, FieldCase { "sha256_letter_after_F", set("/runtime/sha256", "G" + std::string(63, 'a')), "manifestArtifactInvalid" }, FieldCase { "url_http", set_artifact_url("model", "http://cdn.example.com/model.bin"), "manifestArtifactInvalid" }, FieldCase { "url_user", set_artifact_url("model", "https://me@cdn.example.com/model.bin"), "manifestArtifactInvalid" }, FieldCase { "url_password", set_artifact_url("runtime", "https://:pw@cdn.example.com/e"), "manifestArtifactInvalid" }, FieldCase { "url_fragment", set_artifact_url("runtime", "https://cdn.example.com/e#part"), "manifestArtifactInvalid" }, FieldCase { "url_empty_fragment", set_artifact_url("runtime", "https://cdn.example.com/e#"), "manifestArtifactInvalid" }, FieldCase { "url_port_and_query", set_artifact_url("runtime", "https://cdn.example.com:8443/e?token=1"), "ok" }, FieldCase { "url_upper_scheme", set_artifact_url("runtime", "HTTPS://cdn.example.com/e"), "ok" }, FieldCase { "url_not_absolute", set_artifact_url("runtime", "/engine"), "manifestInvalid" }, FieldCase { "url_number", set("/runtime/url", 5), "manifestInvalid" },
                                                    // Field rules come before artifact rules.
                                                    FieldCase { "bad_field_and_bad_artifact", [](Json& m) { m["version"] = 3; m["model"]["size"] = 0; }, "manifestInvalid" }),
    [](auto const& case_info) { return std::string(case_info.param.name); });

// The manifest may also be a positional array: version, platform, model_id, variant, locales,
// runtime, model, with each artifact as [url, sha256, size]. The asserts confirm the last artifact
// became model (size 2) and the one before it runtime.
TEST(ManifestReader, AcceptsTheArrayForm)
{
    std::string text = R"([1, "linux-x86_64", "m", "fast", ["*"], ["https://h/e", ")" + digest_a + R"(", 1], ["https://h/m", ")" + digest_a + R"(", 2]])";
    auto manifest = verify(sign(text));
    ASSERT_TRUE(manifest) << manifest.error().code;
    EXPECT_EQ(manifest->model.size, 2u);
    EXPECT_EQ(manifest->runtime.url.serialize(), "https://h/e");
}

// read_manifest refuses any text after the value except white space. A key repeated inside the
// object is refused by the plain reader and yields manifestInvalid through the signed path.
TEST(ManifestReader, RefusesDuplicateKeysAndTrailingText)
{
    std::string good = good_manifest().dump();
    EXPECT_TRUE(read_manifest(good));
    EXPECT_FALSE(read_manifest(good + " x"));
    EXPECT_TRUE(read_manifest(good + " \n"));
    std::string duplicated = good;
    // dump() writes no white space, so position 1 is just after the opening brace. The insertion
    // gives an object that names "version" twice.
    duplicated.insert(1, R"("version":1,)");
    EXPECT_FALSE(read_manifest(duplicated));
    EXPECT_EQ(code_of(verify(sign(duplicated))), "manifestInvalid");
}

// model_id comes back byte for byte, leading and trailing spaces included. Only ids made entirely
// of spaces are refused, as model_id_spaces shows.
TEST(ManifestReader, KeepsTheModelIdAsSigned)
{
    Json manifest = good_manifest();
    manifest["model_id"] = " base ";
    auto verified = verify(sign(manifest.dump()));
    ASSERT_TRUE(verified);
    EXPECT_EQ(verified->model_id, " base ");
}

// Builds an envelope, either from scratch or by altering a good one, paired with the code its
// verification must give.
struct EnvelopeCase {
    char const* name;
    std::function<Envelope()> envelope;
    char const* code;
};

void PrintTo(EnvelopeCase const& value, std::ostream* out)
{
    *out << value.name;
}

class EnvelopeSignature : public ::testing::TestWithParam<EnvelopeCase> {};

// The table shows the signature is checked against the decoded payload bytes. Signing the base64
// text itself yields a mismatch, while a correctly signed payload that is not JSON or not UTF-8
// reaches manifestInvalid.
TEST_P(EnvelopeSignature, IsCheckedBeforeTheManifest)
{
    EXPECT_EQ(code_of(verify(GetParam().envelope())), GetParam().code);
}

Envelope good_envelope()
{
    return sign(good_manifest().dump());
}

// Encodes the raw bytes of a string with the strict encoder. Payloads and signatures of chosen
// content and length are built with it.
std::string base64_of(std::string const& bytes)
{
    return strict::encode_base64(std::span(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()));
}

// A signature whose S half is the group order L plus the original S: the
// same point equation, but not canonical.
Envelope non_canonical_s()
{
    Envelope envelope = good_envelope();
    auto signature = *strict::decode_base64(envelope.signature);
    static constexpr std::uint8_t order[32] = { 0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10 };
    // S fills bytes 32 to 63 of the signature, little-endian, so the addition runs upward from
    // byte 32 and each byte's overflow carries into the next. For example, 0xf0 + 0xed = 0x1dd
    // stores 0xdd and carries 1. The carry out of the last byte is dropped.
    unsigned carry = 0;
    for (int i = 0; i < 32; ++i) {
        unsigned sum = signature[32 + i] + order[i] + carry;
        signature[32 + i] = static_cast<std::uint8_t>(sum);
        carry = sum >> 8;
    }
    envelope.signature = strict::encode_base64(signature);
    return envelope;
}

// R replaced by the neutral point, of small order.
Envelope small_order_r()
{
    Envelope envelope = good_envelope();
    auto signature = *strict::decode_base64(envelope.signature);
    // The first 32 bytes hold R. Only R is rewritten and S is left as signed.
    std::fill(signature.begin(), signature.begin() + 32, 0);
    signature[0] = 1;
    envelope.signature = strict::encode_base64(signature);
    return envelope;
}

// Decoded lengths of 63 and 65 bytes are malformed, but 64 random bytes are a mismatch, so length
// is checked after decoding. A 64-byte signature encodes to 88 characters ending "==", and the
// character at size() - 3 is its last data character. Its four low bits must be zero; 'B' has
// value 1, so it sets a leftover bit. Popping twice removes both '='.
INSTANTIATE_TEST_SUITE_P(Cases, EnvelopeSignature, ::testing::Values(EnvelopeCase { "good", good_envelope, "ok" }, EnvelopeCase { "signature_63_bytes", [] { Envelope e = good_envelope(); e.signature = base64_of(std::string(63, 'x')); return e; }, "manifestSignatureMalformed" }, EnvelopeCase { "signature_65_bytes", [] { Envelope e = good_envelope(); e.signature = base64_of(std::string(65, 'x')); return e; }, "manifestSignatureMalformed" }, EnvelopeCase { "signature_random_64_bytes", [] { Envelope e = good_envelope(); e.signature = base64_of(std::string(64, 'x')); return e; }, "manifestSignatureMismatch" }, EnvelopeCase { "signature_line_break", [] { Envelope e = good_envelope(); e.signature.insert(40, "\n"); return e; }, "manifestSignatureMalformed" }, EnvelopeCase { "signature_unpadded", [] { Envelope e = good_envelope(); e.signature.pop_back(); e.signature.pop_back(); return e; }, "manifestSignatureMalformed" }, EnvelopeCase { "signature_leftover_bits", [] { Envelope e = good_envelope(); e.signature[e.signature.size() - 3] = 'B'; return e; }, "manifestSignatureMalformed" }, EnvelopeCase { "payload_line_break", [] { Envelope e = good_envelope(); e.payload.insert(8, "\n"); return e; }, "manifestInvalid" }, EnvelopeCase { "payload_not_base64", [] { Envelope e = good_envelope(); e.payload = "%%%%"; return e; }, "manifestInvalid" }, EnvelopeCase { "payload_changed", [] { Envelope e = good_envelope(); Json m = good_manifest(); m["variant"] = "fast"; e.payload = base64_of(m.dump()); return e; }, "manifestSignatureMismatch" }, EnvelopeCase { "signed_over_the_base64_text", [] {
        Envelope e = good_envelope();
        e.signature = signing::sign_manifest(engine_testing::test_key_pair(), e.payload).signature;
        return e; }, "manifestSignatureMismatch" }, EnvelopeCase { "signed_by_another_key", [] {
        signing::Seed seed {};
        // A seed differing from the test seed gives another key pair, whose envelope must not
        // verify under the test public key.
        seed[0] = 7;
        return signing::sign_manifest(signing::key_pair_from_seed(seed), good_manifest().dump()); }, "manifestSignatureMismatch" }, EnvelopeCase { "non_canonical_s", non_canonical_s, "manifestSignatureMismatch" }, EnvelopeCase { "small_order_r", small_order_r, "manifestSignatureMismatch" }, EnvelopeCase { "signed_payload_not_json", [] { return sign("not json"); }, "manifestInvalid" }, EnvelopeCase { "signed_payload_not_utf8", [] { return sign("{\"version\":\"\xff\"}"); }, "manifestInvalid" }),
    [](auto const& case_info) { return std::string(case_info.param.name); });

TEST(EnvelopeSignature, SmallOrderKeyNeverVerifies)
{
    // A key of small order makes forged signatures easy; strict verification
    // refuses it even against a signature that satisfies the equation.
    ManifestKey identity {};
    identity[0] = 1;
    Envelope envelope = good_envelope();
    auto signature = *strict::decode_base64(envelope.signature);
    std::fill(signature.begin(), signature.end(), 0);
    signature[0] = 1; // R = identity, S = 0: valid for the identity key under lax rules
    envelope.signature = strict::encode_base64(signature);
    // verify_manifest_envelope is called directly with the identity key, because verify always
    // uses the test key.
    EXPECT_EQ(code_of(verify_manifest_envelope(envelope, identity)), "manifestSignatureMismatch");
}

TEST(EnvelopeReader, IsStrictAndSerializesCompactly)
{
    // Accepts white space around the value and around the colon. The object keys may come in
    // either order.
    auto envelope = read_envelope(R"( {"signature" : "c2ln", "payload":"cGF5"} )");
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->payload, "cGF5");
    EXPECT_EQ(serialize_envelope(*envelope), R"({"payload":"cGF5","signature":"c2ln"})");
    // The positional form is [payload, signature].
    EXPECT_TRUE(read_envelope(R"(["cGF5","c2ln"])"));
    // Refused: a missing signature, an extra key, a repeated key, trailing text, a non-string
    // payload, a one-element array, and null.
    for (char const* bad : { R"({"payload":"a"})", R"({"payload":"a","signature":"b","x":1})", R"({"payload":"a","signature":"b","payload":"a"})",
             R"({"payload":"a","signature":"b"}x)", R"({"payload":1,"signature":"b"})", R"(["a"])", "null" })
        EXPECT_FALSE(read_envelope(bad)) << bad;
    // The standard escapes, raw UTF-8 otherwise.
    EXPECT_EQ(serialize_envelope(Envelope { "a\"\\\n\x01é/", "" }), "{\"payload\":\"a\\\"\\\\\\n\\u0001é/\",\"signature\":\"\"}");
}

struct LocaleCase {
    std::vector<std::string> locales;
    char const* requested;
    bool served;
};

void PrintTo(LocaleCase const& value, std::ostream* out)
{
    *out << value.requested;
}

class Locales : public ::testing::TestWithParam<LocaleCase> {};

// Only Manifest.locales is set. The rows show matching ignores letter case and treats '_' and '-'
// alike. A requested "fr_CA" is served by a listed "fr" through its primary subtag, but a listed
// "fr-CA" does not serve "fr". "*" serves any request, even an empty one. A leading space, or "é"
// against "É", does not match.
TEST_P(Locales, MatchWholeOrPrimarySubtag)
{
    Manifest manifest;
    manifest.locales = GetParam().locales;
    EXPECT_EQ(locale_matches_manifest(manifest, GetParam().requested), GetParam().served) << GetParam().requested;
}

// Names come from engine_testing::case_name with the index, because requested values repeat and
// one is empty.
INSTANTIATE_TEST_SUITE_P(Cases, Locales, ::testing::Values(LocaleCase { { "fr" }, "fr", true }, LocaleCase { { "fr" }, "fr_CA", true }, LocaleCase { { "fr" }, "FR-ca", true }, LocaleCase { { "fr-CA" }, "fr", false }, LocaleCase { { "FR_ca" }, "fr-CA", true }, LocaleCase { { "en", "de" }, "de-AT", true }, LocaleCase { { "en" }, "fr", false }, LocaleCase { { "*" }, "", true }, LocaleCase { { "en", "*" }, "xx", true }, LocaleCase { { "fr" }, "", false }, LocaleCase { { "fr" }, " fr", false }, LocaleCase { { "é" }, "É", false }),
    [](auto const& case_info) { return engine_testing::case_name(case_info.index, case_info.param.requested); });

struct UrlCase {
    char const* service;
    char const* variant;
    // A URL on success, otherwise the expected error code.
    char const* result; // a URL or an error code
};

void PrintTo(UrlCase const& value, std::ostream* out)
{
    *out << value.service << " " << value.variant;
}

class ManifestUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(ManifestUrl, ResolvesAgainstTheServiceAddress)
{
    auto const& c = GetParam();
    auto url = build_manifest_url(c.service, c.variant);
    EXPECT_EQ(url ? *url : url.error().code, c.result) << c.service;
}

// The endpoint path resolves like a relative reference. A base path with a trailing slash is kept;
// without one its last segment is replaced ("/a/b/c" gives "/a/b/api/..."). The service query is
// dropped, and platform=linux plus the variant are always written. Scheme and host are lowercased
// and port 443 is dropped. The variant is checked first, so "not a url" with "Fast" gives
// variantUnknown. http, credentials, a fragment or a non-https scheme give insecureServiceUrl;
// text that does not parse as an absolute https host gives serviceUrlInvalid.
INSTANTIATE_TEST_SUITE_P(Cases, ManifestUrl, ::testing::Values(UrlCase { "https://tovrelin.example", "fast", "https://tovrelin.example/api/asr-model-manifest?platform=linux&variant=fast" }, UrlCase { "https://tovrelin.example/", "balanced", "https://tovrelin.example/api/asr-model-manifest?platform=linux&variant=balanced" }, UrlCase { "https://tovrelin.example/base/", "accurate", "https://tovrelin.example/base/api/asr-model-manifest?platform=linux&variant=accurate" }, UrlCase { "https://tovrelin.example/base", "fast", "https://tovrelin.example/api/asr-model-manifest?platform=linux&variant=fast" }, UrlCase { "https://tovrelin.example/base?x=1&platform=windows", "fast", "https://tovrelin.example/api/asr-model-manifest?platform=linux&variant=fast" }, UrlCase { "https://tovrelin.example/a/b/c", "fast", "https://tovrelin.example/a/b/api/asr-model-manifest?platform=linux&variant=fast" }, UrlCase { "https://127.0.0.1:8443/", "fast", "https://127.0.0.1:8443/api/asr-model-manifest?platform=linux&variant=fast" }, UrlCase { "HTTPS://Tovrelin.Example:443", "fast", "https://tovrelin.example/api/asr-model-manifest?platform=linux&variant=fast" }, UrlCase { "https://tovrelin.example", "Fast", "variantUnknown" }, UrlCase { "not a url", "Fast", "variantUnknown" }, UrlCase { "", "", "variantUnknown" }, UrlCase { "http://tovrelin.example", "fast", "insecureServiceUrl" }, UrlCase { "https://me@tovrelin.example", "fast", "insecureServiceUrl" }, UrlCase { "https://:pw@tovrelin.example", "fast", "insecureServiceUrl" }, UrlCase { "https://tovrelin.example/#top", "fast", "insecureServiceUrl" }, UrlCase { "mailto:x@tovrelin.example", "fast", "insecureServiceUrl" }, UrlCase { "tovrelin.example", "fast", "serviceUrlInvalid" }, UrlCase { "https://", "fast", "serviceUrlInvalid" }, UrlCase { "", "fast", "serviceUrlInvalid" }),
    [](auto const& case_info) { return engine_testing::case_name(case_info.index, std::string(case_info.param.service) + "_" + case_info.param.variant); });

TEST(ManifestKeyText, DecodesOnlyACurvePointInCanonicalBase64)
{
    EXPECT_TRUE(load_manifest_key(engine_testing::test_public_key_text()));
    std::string key = engine_testing::test_public_key_text();
    // Refused texts include an empty string, a truncated 43-character key, an extra '=', a 31-byte
    // decoding, and 32-byte values that are not acceptable keys.
    for (std::string const& bad : std::vector<std::string> { std::string(), key.substr(0, 43), key + "=", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",
             base64_of(std::string(31, 'a')), "AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=" }) {
        auto loaded = load_manifest_key(bad);
        ASSERT_FALSE(loaded) << bad;
        // The whole error is compared: the code and the user-facing message.
        EXPECT_EQ(loaded.error(), app_error("embeddedPublicKeyInvalid", "La clé de vérification Whisper intégrée est invalide."));
    }
}

TEST(ManifestKeyText, TestProgramsTrustTheTestKeyDerivedFromItsSeed)
{
    // Test programs embed the key derived from the test seed, and that text equals
    // TOVRELIN_TEST_MANIFEST_PUBLIC_KEY. The build-time constant and the seed therefore cannot
    // drift apart unnoticed.
    EXPECT_EQ(embedded_manifest_key_text(), engine_testing::test_public_key_text());
    EXPECT_EQ(engine_testing::test_public_key_text(), TOVRELIN_TEST_MANIFEST_PUBLIC_KEY);
}

}
