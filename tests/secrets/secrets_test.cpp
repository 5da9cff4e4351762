/*
 * Unit tests for the secrets layer, run over FakeCredentialStore instead of a keyring.
 * Table-driven cases check the session record reader, the blob parser and the writer on their own.
 * SecretCommands then builds a fake store, keeps a raw pointer to it and hands ownership to a
 * SecretsHarness, so each test sends commands through answer and afterwards inspects the fake's
 * calls() and item() to see what reached it. put, fail_with and throw_on_call plant stored content
 * or failures before a command runs, which is how the invalid-data and failure mappings are
 * reached.
 */
#include "command_harness.h"
#include "credential_store_contract.h"
#include "fake_credential_store.h"
#include "secrets/stored_session.h"
#include "secrets/vault.h"

#include <gtest/gtest.h>

using namespace tovrelin;
using namespace tovrelin::testing;
using platform::CredentialFailure;

// The same contract cases the keyring tests run, here against the in-memory fake, which is named
// in_memory.
INSTANTIATE_TEST_SUITE_P(Fake, CredentialStoreContract, ::testing::Values(StoreFactory([] { return std::make_unique<FakeCredentialStore>(); })),
    [](auto const&) { return std::string("in_memory"); });

namespace {

// Concatenates times copies, and zero gives an empty string; the limit tables use it to build
// texts of exact sizes.
std::string repeat(std::string_view piece, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Names each case of a table after its label.
auto const label_of = [](auto const& test_info) { return std::string(test_info.param.label); };

// --- the session record ---------------------------------------------------

struct ReaderCase {
    char const* label;
    char const* argument;
    // The normalised record, or "!" followed by the reader's reason.
    char const* expected;
};

// Lets gtest print a case by its label in failure output instead of dumping its bytes.
void PrintTo(ReaderCase const& value, std::ostream* out)
{
    *out << value.label;
}

class SessionArgumentReader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(SessionArgumentReader, ReadsOrRefusesWithTheReason)
{
    auto const& c = GetParam();
    // A successful read is written back through stored_session_json, so expected holds the
    // normalised record with keys in accessToken, refreshToken, email order; e.g. absent_refresh
    // turns {"accessToken":"t","email":"e"} into a record whose refreshToken prints as null.
    auto read = secrets::read_stored_session(Json::parse(c.argument));
    std::string const got = read ? secrets::stored_session_json(*read).dump() : "!" + read.error();
    EXPECT_EQ(got, c.expected);
}

// Unknown keys are dropped and empty strings kept; a missing or wrongly typed field, or an
// argument that is not an object, is refused with its reason.
INSTANTIATE_TEST_SUITE_P(Table, SessionArgumentReader,
    ::testing::Values(
        ReaderCase { "complete", R"({"email":"a@b.c","refreshToken":"r","accessToken":"t"})", R"({"accessToken":"t","refreshToken":"r","email":"a@b.c"})" },
        ReaderCase { "null_refresh", R"({"accessToken":"t","refreshToken":null,"email":"e"})", R"({"accessToken":"t","refreshToken":null,"email":"e"})" },
        ReaderCase { "absent_refresh", R"({"accessToken":"t","email":"e"})", R"({"accessToken":"t","refreshToken":null,"email":"e"})" },
        ReaderCase { "unknown_keys_ignored", R"({"accessToken":"t","email":"e","expiresAt":5,"user":{"id":1}})", R"({"accessToken":"t","refreshToken":null,"email":"e"})" },
        ReaderCase { "empty_texts", R"({"accessToken":"","email":""})", R"({"accessToken":"","refreshToken":null,"email":""})" },
        ReaderCase { "missing_access", R"({"email":"e"})", "!missing field `accessToken`" },
        ReaderCase { "missing_email", R"({"accessToken":"t"})", "!missing field `email`" },
        ReaderCase { "null_access", R"({"accessToken":null,"email":"e"})", "!invalid type: null, expected a string" },
        ReaderCase { "number_email", R"({"accessToken":"t","email":5})", "!invalid type: integer `5`, expected a string" },
        ReaderCase { "boolean_refresh", R"({"accessToken":"t","refreshToken":true,"email":"e"})", "!invalid type: boolean `true`, expected a string" },
        ReaderCase { "not_an_object", R"(["t",null,"e"])", "!invalid type: sequence, expected struct StoredSession" },
        ReaderCase { "a_text", R"("t")", "!invalid type: string \"t\", expected struct StoredSession" }),
    label_of);

struct BlobCase {
    char const* label;
    std::string blob;
    bool valid;
};

void PrintTo(BlobCase const& value, std::ostream* out)
{
    *out << value.label;
}

class StoredSessionBlob : public ::testing::TestWithParam<BlobCase> {};

TEST_P(StoredSessionBlob, IsOneRecordWithNoDuplicateKeysAndNothingAfterIt)
{
    // Only whether parsing succeeds is checked: top-level duplicates are refused even for unknown
    // keys, while duplicates nested inside an ignored value pass.
    EXPECT_EQ(secrets::parse_stored_session(GetParam().blob).has_value(), GetParam().valid);
}

// Whitespace around the object is allowed; anything after it, invalid UTF-8, an empty text or a
// cut-off object is refused.
INSTANTIATE_TEST_SUITE_P(Table, StoredSessionBlob,
    ::testing::Values(
        BlobCase { "written_form", R"({"accessToken":"t","refreshToken":null,"email":"e"})", true },
        BlobCase { "refresh_missing", R"({"accessToken":"t","email":"e"})", true },
        BlobCase { "extra_key", R"({"accessToken":"t","email":"e","scope":"x"})", true },
        BlobCase { "blanks_around", " \t\r\n{\"accessToken\":\"t\",\"email\":\"e\"} \t\r\n", true },
        BlobCase { "duplicates_inside_an_ignored_value", R"({"accessToken":"t","email":"e","x":{"a":1,"a":2}})", true },
        BlobCase { "email_missing", R"({"accessToken":"t"})", false },
        BlobCase { "duplicate_key", R"({"accessToken":"t","email":"e","email":"f"})", false },
        BlobCase { "duplicate_unknown_key", R"({"accessToken":"t","email":"e","x":1,"x":1})", false },
        BlobCase { "text_after", R"({"accessToken":"t","email":"e"}x)", false },
        BlobCase { "second_value_after", R"({"accessToken":"t","email":"e"} {})", false },
        BlobCase { "not_utf8", "{\"accessToken\":\"\xff\",\"email\":\"e\"}", false },
        BlobCase { "empty", "", false },
        BlobCase { "truncated", R"({"accessToken":"t","email":)", false }),
    label_of);

TEST(StoredSessionWriter, WritesCompactJsonInKeyOrderAndReadsItBack)
{
    // The access token mixes a quote, a backslash, a newline, the control byte 0x01, DEL 0x7f and
    // an accented letter to test escaping.
    secrets::StoredSession const session("jeton \"é\"\\\n\x01\x7f", std::nullopt, "léa@exemple.fr");
    auto blob = secrets::serialize_stored_session(session);
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->text(), "{\"accessToken\":\"jeton \\\"é\\\"\\\\\\n\\u0001\x7f\",\"refreshToken\":null,\"email\":\"léa@exemple.fr\"}");
    // The reference writer agrees byte for byte.
    EXPECT_EQ(blob->text(), secrets::stored_session_json(session).dump());
    // The blob parses back to an equal session, absent refresh token included.
    auto back = secrets::parse_stored_session(blob->text());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, session);

    secrets::StoredSession const with_refresh("t", "r", "e");
    // A refresh token that is present is written as a string between the other two fields.
    EXPECT_EQ(secrets::serialize_stored_session(with_refresh)->text(), R"({"accessToken":"t","refreshToken":"r","email":"e"})");
}

TEST(StoredSessionWriter, RefusesTextThatIsNotUtf8)
{
    // 0xc3 opens a two-byte sequence that never ends, so serialisation fails with Invalid instead
    // of producing a blob.
    auto blob = secrets::serialize_stored_session(secrets::StoredSession("t", std::string("\xc3"), "e"));
    ASSERT_FALSE(blob);
    EXPECT_EQ(blob.error(), secrets::SerializeFailure::Invalid);
}

// --- commands over the fake store -----------------------------------------

class SecretCommands : public ::testing::Test {
protected:
    SecretCommands()
    {
        // The raw pointer is taken before the unique_ptr is moved into the harness, after which
        // owned is empty.
        auto owned = std::make_unique<FakeCredentialStore>();
        store = owned.get();
        harness = std::make_unique<SecretsHarness>(std::move(owned));
    }

    std::string answer(std::string name, Json payload = Json::object())
    {
        auto reply = harness->call(std::move(name), std::move(payload));
        return (reply.ok ? "ok " : "err ") + reply.json;
    }

    // Non-owning; the harness owns the fake.
    FakeCredentialStore* store;
    std::unique_ptr<SecretsHarness> harness;
};

struct KeyCase {
    char const* label;
    std::string key;
    bool accepted;
};

void PrintTo(KeyCase const& value, std::ostream* out)
{
    *out << value.label;
}

// Combines the SecretCommands fixture with a parameter, so each key case gets a fresh fake store.
class SecretKeyLimits : public SecretCommands, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SecretKeyLimits, AreCheckedBeforeTheStoreIsReached)
{
    auto const& c = GetParam();
    // Every command answers this same secretKeyInvalid error for a refused key.
    std::string const invalid = R"(err {"code":"secretKeyInvalid","message":"Le nom du secret est invalide."})";
    auto const stored = answer("store_secret", Json { { "key", c.key }, { "value", "v" } });
    auto const read = answer("read_secret", Json { { "key", c.key } });
    auto const deleted = answer("delete_secret", Json { { "key", c.key } });
    if (c.accepted) {
        EXPECT_EQ(stored, "ok null");
        EXPECT_EQ(read, "ok \"v\"");
        EXPECT_EQ(deleted, "ok null");
        std::string const target = "ai.tovrelin.desktop/" + c.key;
        // An accepted key reaches the store exactly three times, once per command, under the
        // prefixed target name.
        EXPECT_EQ(store->calls(), (std::vector<std::string> { "write " + target, "read " + target, "remove " + target }));
    } else {
        EXPECT_EQ(stored, invalid);
        EXPECT_EQ(read, invalid);
        EXPECT_EQ(deleted, invalid);
        // A refused key is stopped before any store call.
        EXPECT_TRUE(store->calls().empty());
    }
}

// Keys are limited in characters, not bytes: 200 'é' (400 bytes) and 200 four-byte emoji (800
// bytes) pass, while 201 of either does not. C0 controls, DEL and the C1 range U+0080 to U+009F
// are refused, and U+00A0, just after that range, passes.
INSTANTIATE_TEST_SUITE_P(Table, SecretKeyLimits,
    ::testing::Values(
        KeyCase { "in_use_slack", "slack-webhook", true },
        KeyCase { "in_use_pkce", "auth-pkce-verifier", true },
        KeyCase { "one_character", "a", true },
        KeyCase { "ascii_200", repeat("a", 200), true },
        KeyCase { "ascii_201", repeat("a", 201), false },
        KeyCase { "accented_200_is_400_bytes", repeat("é", 200), true },
        KeyCase { "accented_201", repeat("é", 201), false },
        KeyCase { "four_byte_200", repeat("😀", 200), true },
        KeyCase { "blanks_slashes_and_scripts", "a b/c\\d ключ 鍵", true },
        KeyCase { "nbsp_after_the_c1_range", "a\u00a0b", true },
        KeyCase { "empty", "", false },
        KeyCase { "tab", "a\tb", false },
        KeyCase { "nul", std::string("a\0b", 3), false },
        KeyCase { "unit_separator", "a\x1f", false },
        KeyCase { "delete", "a\x7f", false },
        KeyCase { "next_line", "a\u0085", false },
        KeyCase { "last_c1", "a\u009f", false }),
    label_of);

TEST(SecretTargetName, RefusesAKeyThatIsNotUtf8)
{
    // Both an unfinished sequence and the encoded surrogate below give no target name, while a
    // valid key gets the desktop prefix and a slash.
    EXPECT_FALSE(secrets::secret_target_name("a\xc3"));
    EXPECT_FALSE(secrets::secret_target_name("\xed\xa0\x80")); // a surrogate
    EXPECT_EQ(*secrets::secret_target_name("slack-webhook"), "ai.tovrelin.desktop/slack-webhook");
}

struct ValueCase {
    char const* label;
    std::string value;
    bool accepted;
};

void PrintTo(ValueCase const& value, std::ostream* out)
{
    *out << value.label;
}

class SecretValueLimits : public SecretCommands, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(SecretValueLimits, AreCheckedInBytesBeforeTheStoreIsReached)
{
    auto const& c = GetParam();
    // Every value goes to the same key k, and accepted ones must read back unchanged.
    auto const stored = answer("store_secret", Json { { "key", "k" }, { "value", c.value } });
    if (c.accepted) {
        EXPECT_EQ(stored, "ok null");
        EXPECT_EQ(answer("read_secret", Json { { "key", "k" } }), "ok " + Json(c.value).dump());
    } else {
        EXPECT_EQ(stored, R"(err {"code":"secretTooLarge","message":"Le secret dépasse la taille acceptée par le coffre."})");
        // A value over the limit is refused before any store call.
        EXPECT_TRUE(store->calls().empty());
    }
}

// The limit is 2560 bytes: 1280 'é' is exactly 2560 and one more 'a' exceeds it; 853 '€' is 2559
// bytes so one 'a' still fits, while 854 '€' is 2562. Control bytes, refused in keys, are allowed
// in values.
INSTANTIATE_TEST_SUITE_P(Table, SecretValueLimits,
    ::testing::Values(
        ValueCase { "empty_round_trips_as_empty_text", "", true },
        ValueCase { "ascii_2560", repeat("a", 2560), true },
        ValueCase { "ascii_2561", repeat("a", 2561), false },
        ValueCase { "two_byte_1280", repeat("é", 1280), true },
        ValueCase { "two_byte_1280_and_one", repeat("é", 1280) + "a", false },
        ValueCase { "three_byte_853_and_one", repeat("€", 853) + "a", true },
        ValueCase { "three_byte_854", repeat("€", 854), false },
        ValueCase { "control_characters_are_fine", std::string("a\0\t\x7f", 4), true }),
    label_of);

TEST_F(SecretCommands, NothingStoredIsNeverAnError)
{
    // Reading, deleting or clearing what was never stored answers ok null, and a second clear is
    // fine too.
    EXPECT_EQ(answer("read_secret", Json { { "key", "never" } }), "ok null");
    EXPECT_EQ(answer("delete_secret", Json { { "key", "never" } }), "ok null");
    EXPECT_EQ(answer("load_session"), "ok null");
    EXPECT_EQ(answer("clear_session"), "ok null");
    EXPECT_EQ(answer("clear_session"), "ok null");
}

TEST_F(SecretCommands, SessionIsStoredAsItsCompactBlobUnderItsTarget)
{
    Json const session { { "email", "léa@exemple.fr" }, { "accessToken", "t1" }, { "other", 1 } };
    EXPECT_EQ(answer("store_session", Json { { "session", session } }), "ok null");
    // The fake holds the exact compact blob: keys reordered, the unknown other dropped and the
    // missing refresh token written as null.
    EXPECT_EQ(store->item("ai.tovrelin.desktop.session.v1"), R"({"accessToken":"t1","refreshToken":null,"email":"léa@exemple.fr"})");
    EXPECT_EQ(answer("load_session"), R"(ok {"accessToken":"t1","refreshToken":null,"email":"léa@exemple.fr"})");
    EXPECT_EQ(answer("clear_session"), "ok null");
    EXPECT_EQ(store->item("ai.tovrelin.desktop.session.v1"), std::nullopt);
    EXPECT_EQ(answer("load_session"), "ok null");
}

TEST_F(SecretCommands, MalformedSessionArgumentIsRefusedBeforeTheBody)
{
    // Argument errors come back as a plain JSON string naming the argument and the command, not as
    // a coded error object.
    EXPECT_EQ(answer("store_session", Json { { "session", Json { { "accessToken", "t" } } } }),
        R"(err "invalid args `session` for command `store_session`: missing field `email`")");
    EXPECT_EQ(answer("store_session", Json::object()),
        R"(err "invalid args `session` for command `store_session`: command store_session missing required key session")");
    // Neither refused call reaches the store.
    EXPECT_TRUE(store->calls().empty());
}

TEST_F(SecretCommands, UnreadableStoredSessionAnswersSessionInvalidAndStays)
{
    std::string const broken = R"({"accessToken":"t","email":"e","email":"f"})";
    // A duplicate key, which parse_stored_session refuses, is planted directly in the fake.
    store->put("ai.tovrelin.desktop.session.v1", broken);
    EXPECT_EQ(answer("load_session"), R"(err {"code":"sessionInvalid","message":"La session enregistrée est invalide."})");
    // The unreadable item is left in place, not deleted.
    EXPECT_EQ(store->item("ai.tovrelin.desktop.session.v1"), broken);
}

TEST_F(SecretCommands, StoredSecretThatIsNotUtf8AnswersSecretInvalid)
{
    // Bytes that are not UTF-8, planted under k's target, make the read answer secretInvalid.
    store->put("ai.tovrelin.desktop/k", "\xff\xfe");
    EXPECT_EQ(answer("read_secret", Json { { "key", "k" } }), R"(err {"code":"secretInvalid","message":"Le secret enregistré est illisible."})");
}

struct FailureCase {
    char const* label;
    CredentialFailure::Kind kind;
    char const* command;
    Json payload;
    char const* expected;
};

void PrintTo(FailureCase const& value, std::ostream* out)
{
    *out << value.label;
}

class StoreFailures : public SecretCommands, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StoreFailures, BecomeTheCommandsErrors)
{
    auto const& c = GetParam();
    // Every case injects the same failure text, so each expected message below embeds it.
    store->fail_with(CredentialFailure { c.kind, "Cannot create an item in a locked collection (org.freedesktop.Secret.Error.IsLocked)" });
    EXPECT_EQ(answer(c.command, c.payload), std::string("err ") + c.expected);
}

using K = CredentialFailure::Kind;
// Shared payloads for the failure table: a valid session, and key k with and without value v.
Json const session_argument { { "session", Json { { "accessToken", "t" }, { "email", "e" } } } };
Json const key_value { { "key", "k" }, { "value", "v" } };
Json const key_only { { "key", "k" } };

// Session rows map Refused to code unknown with the text in the message, and Unavailable to
// sessionVaultUnavailable with the text in detail; the secret rows answer secretVaultUnavailable
// whether the kind is Refused or Unavailable, with the detail prefixed by the operation word.
INSTANTIATE_TEST_SUITE_P(Table, StoreFailures,
    ::testing::Values(
        FailureCase { "store_session_refused", K::Refused, "store_session", session_argument,
            R"j({"code":"unknown","message":"Impossible d’enregistrer la session Linux : Cannot create an item in a locked collection (org.freedesktop.Secret.Error.IsLocked)"})j" },
        FailureCase { "load_session_refused", K::Refused, "load_session", Json::object(),
            R"j({"code":"unknown","message":"Impossible de lire la session Linux : Cannot create an item in a locked collection (org.freedesktop.Secret.Error.IsLocked)"})j" },
        FailureCase { "clear_session_refused", K::Refused, "clear_session", Json::object(),
            R"j({"code":"unknown","message":"Impossible de supprimer la session Linux : Cannot create an item in a locked collection (org.freedesktop.Secret.Error.IsLocked)"})j" },
        FailureCase { "store_session_unavailable", K::Unavailable, "store_session", session_argument,
            R"j({"code":"sessionVaultUnavailable","message":"Le coffre de session n’a pas répondu.","detail":"Cannot create an item in a locked collection (org.freedesktop.Secret.Error.IsLocked)"})j" },
        FailureCase { "load_session_unavailable", K::Unavailable, "load_session", Json::object(),
            R"j({"code":"sessionVaultUnavailable","message":"Le coffre de session n’a pas répondu.","detail":"Cannot create an item in a locked collection (org.freedesktop.Secret.Error.IsLocked)"})j" },
        FailureCase { "store_secret_refused", K::Refused, "store_secret", key_value,
            R"j({"code":"secretVaultUnavailable","message":"Le coffre de secrets n’a pas répondu.","detail":"écriture : Cannot create an item in a locked collection (org.freedesktop.Secret.Error.IsLocked)"})j" },
        FailureCase { "read_secret_unavailable", K::Unavailable, "read_secret", key_only,
            R"j({"code":"secretVaultUnavailable","message":"Le coffre de secrets n’a pas répondu.","detail":"lecture : Cannot create an item in a locked collection (org.freedesktop.Secret.Error.IsLocked)"})j" },
        FailureCase { "delete_secret_refused", K::Refused, "delete_secret", key_only,
            R"j({"code":"secretVaultUnavailable","message":"Le coffre de secrets n’a pas répondu.","detail":"suppression : Cannot create an item in a locked collection (org.freedesktop.Secret.Error.IsLocked)"})j" }),
    label_of);

TEST_F(SecretCommands, ATaskThatBreaksAnswersTheVaultUnavailableErrors)
{
    // With the fake throwing, the session commands carry the detail "the store broke", while the
    // two secret commands answer with no detail field.
    store->throw_on_call(true);
    EXPECT_EQ(answer("load_session"), R"(err {"code":"sessionVaultUnavailable","message":"Le coffre de session n’a pas répondu.","detail":"the store broke"})");
    EXPECT_EQ(answer("clear_session"), R"(err {"code":"sessionVaultUnavailable","message":"Le coffre de session n’a pas répondu.","detail":"the store broke"})");
    EXPECT_EQ(answer("read_secret", key_only), R"(err {"code":"secretVaultUnavailable","message":"Le coffre de secrets n’a pas répondu."})");
    EXPECT_EQ(answer("store_secret", key_value), R"(err {"code":"secretVaultUnavailable","message":"Le coffre de secrets n’a pas répondu."})");
}

}
