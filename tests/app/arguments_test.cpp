/*
 * Tests decode_arguments against the command table's parameter lists. A payload is checked key by
 * key in the command's order, and the first bad argument ends decoding with a text that names the
 * key, the command and the mismatch. A parameterised table covers texts, flags, 32-bit integers
 * and floats, lists, pairs, optional values and unsigned 64-bit values. Further tests cover byte
 * payloads, reading decoded values back, and record readers supplied by the caller.
 */
#include "app/arguments.h"

#include <gtest/gtest.h>

using namespace tovrelin;

namespace {

// Runs one decode with no record readers and folds the outcome into one string: "ok" on success,
// otherwise the rejection text. This lets each table row compare a single field.
std::string decode_error(std::string_view command, std::string const& payload_json)
{
    // find_command is dereferenced without a check, so every row must name a command that exists
    // in the table.
    auto result = decode_arguments(*find_command(command), Payload(Json::parse(payload_json)), {});
    return result ? std::string("ok") : result.error();
}

struct Case {
    char const* command;
    char const* payload;
    char const* expected; // "ok" or the rejection text
};

// Lets gtest print a row as its command and payload when a case fails.
void PrintTo(Case const& value, std::ostream* out)
{
    *out << value.command << " " << value.payload;
}

class ArgumentDecoding : public ::testing::TestWithParam<Case> {};

// A payload with several bad keys must be answered with the text for the first key only.
TEST_P(ArgumentDecoding, AnswersTheFirstBadArgumentOnly)
{
    // The payload is streamed after a failure so the row can be told apart from its many similar
    // neighbours.
    EXPECT_EQ(decode_error(GetParam().command, GetParam().payload), GetParam().expected) << GetParam().payload;
}

// Key lookup is exact, so restore_clipboard does not satisfy restoreClipboard, while extra keys
// are ignored. For i32, -2147483648 is accepted, while -2147483649 and 4294967296 are refused as
// invalid values rather than invalid types. Floats such as 2.0 or 1e2 are refused as a type even
// when integral, and 1e2 is echoed as 100.0. A pair with one element is reported as a wrong
// length, and one with three as too many elements. maxAgeSeconds accepts 18446744073709551615 but
// not -1 or 1.5. A parameterless command accepts even an array payload.
INSTANTIATE_TEST_SUITE_P(Kinds, ArgumentDecoding, ::testing::Values(
                                                      // text
                                                      Case { "copy_text", "{}", "invalid args `text` for command `copy_text`: command copy_text missing required key text" }, Case { "copy_text", R"({"text":null})", "invalid args `text` for command `copy_text`: invalid type: null, expected a string" }, Case { "copy_text", R"({"text":5})", "invalid args `text` for command `copy_text`: invalid type: integer `5`, expected a string" }, Case { "copy_text", R"({"text":"a","extra":1})", "ok" },
                                                      // flag, snake_case key counts as absent, optional text null
                                                      Case { "insert_text", R"({"text":"a","restore_clipboard":true})", "invalid args `restoreClipboard` for command `insert_text`: command insert_text missing required key restoreClipboard" }, Case { "insert_text", R"({"text":"a","restoreClipboard":"yes"})", "invalid args `restoreClipboard` for command `insert_text`: invalid type: string \"yes\", expected a boolean" }, Case { "insert_text", R"({"text":"a","restoreClipboard":true,"snippetMarkup":null})", "ok" }, Case { "insert_text", R"({"text":"a","restoreClipboard":true,"snippetMarkup":[]})", "invalid args `snippetMarkup` for command `insert_text`: invalid type: sequence, expected a string" },
                                                      // first bad argument only
                                                      Case { "insert_text", R"({"text":1,"restoreClipboard":1})", "invalid args `text` for command `insert_text`: invalid type: integer `1`, expected a string" },
                                                      // 32-bit integer
                                                      Case { "set_mouse_trigger", R"({"enabled":true,"button":2.0})", "invalid args `button` for command `set_mouse_trigger`: invalid type: floating point `2.0`, expected i32" }, Case { "set_mouse_trigger", R"({"enabled":true,"button":4294967296})", "invalid args `button` for command `set_mouse_trigger`: invalid value: integer `4294967296`, expected i32" }, Case { "set_mouse_trigger", R"({"enabled":true,"button":-2147483649})", "invalid args `button` for command `set_mouse_trigger`: invalid value: integer `-2147483649`, expected i32" }, Case { "set_mouse_trigger", R"({"enabled":true,"button":-2147483648})", "ok" }, Case { "set_mouse_trigger", R"({"enabled":true,"button":1e2})", "invalid args `button` for command `set_mouse_trigger`: invalid type: floating point `100.0`, expected i32" }, Case { "set_mouse_trigger", R"({"enabled":true,"button":null})", "invalid args `button` for command `set_mouse_trigger`: invalid type: null, expected i32" },
                                                      // 32-bit float
                                                      Case { "update_dictation_overlay", R"({"elapsed":1,"level":0.5,"listening":true})", "ok" }, Case { "update_dictation_overlay", R"({"elapsed":1,"level":"0.5","listening":true})", "invalid args `level` for command `update_dictation_overlay`: invalid type: string \"0.5\", expected f32" },
                                                      // list of texts
                                                      Case { "set_microphone_order", R"({"ids":["a",2]})", "invalid args `ids` for command `set_microphone_order`: invalid type: integer `2`, expected a string" }, Case { "set_microphone_order", R"({"ids":"a"})", "invalid args `ids` for command `set_microphone_order`: invalid type: string \"a\", expected a sequence" }, Case { "set_microphone_order", R"({"ids":null})", "invalid args `ids` for command `set_microphone_order`: invalid type: null, expected a sequence" },
                                                      // optional list and list of pairs
                                                      Case { "register_shortcuts", R"({"dictation":[],"copy":[],"paste":[],"scratchpad":[],"voiceCommand":[],"handsFree":null,"transforms":[["a","b"]],"mode":"toggle"})", "ok" }, Case { "register_shortcuts", R"({"dictation":[],"copy":[],"paste":[],"scratchpad":[],"voiceCommand":[],"handsFree":{},"transforms":[],"mode":"toggle"})", "invalid args `handsFree` for command `register_shortcuts`: invalid type: map, expected a sequence" }, Case { "register_shortcuts", R"({"dictation":[],"copy":[],"paste":[],"scratchpad":[],"voiceCommand":[],"transforms":[["a"]],"mode":"toggle"})", "invalid args `transforms` for command `register_shortcuts`: invalid length 1, expected a tuple of size 2" }, Case { "register_shortcuts", R"({"dictation":[],"copy":[],"paste":[],"scratchpad":[],"voiceCommand":[],"transforms":[["a","b","c"]],"mode":"toggle"})", "invalid args `transforms` for command `register_shortcuts`: invalid length 3, expected fewer elements in array" }, Case { "register_shortcuts", R"({"dictation":[],"copy":[],"paste":[],"scratchpad":[],"voiceCommand":[],"transforms":["ab"],"mode":"toggle"})", "invalid args `transforms` for command `register_shortcuts`: invalid type: string \"ab\", expected a tuple of size 2" },
                                                      // optional unsigned 64-bit integer
                                                      Case { "purge_dictation_audio", "{}", "ok" }, Case { "purge_dictation_audio", R"({"maxAgeSeconds":18446744073709551615})", "ok" }, Case { "purge_dictation_audio", R"({"maxAgeSeconds":-1})", "invalid args `maxAgeSeconds` for command `purge_dictation_audio`: invalid value: integer `-1`, expected u64" }, Case { "purge_dictation_audio", R"({"maxAgeSeconds":1.5})", "invalid args `maxAgeSeconds` for command `purge_dictation_audio`: invalid type: floating point `1.5`, expected u64" },
                                                      // record without a reader of its own
                                                      Case { "set_tray_menu", R"({"model":null})", "invalid args `model` for command `set_tray_menu`: invalid type: null, expected struct TrayModel" },
                                                      // commands without parameters run whatever the payload holds
                                                      Case { "list_input_devices", R"([1,2])", "ok" }));

// A bytes payload fails any command that needs a named key, with a text of its own, while
// load_session accepts the same bytes.
TEST(ArgumentDecoding, BytesPayload)
{
    Payload bytes = Bytes { 1, 2, 3 };
    auto rejected = decode_arguments(*find_command("copy_text"), bytes, {});
    ASSERT_FALSE(rejected);
    EXPECT_EQ(rejected.error(), "invalid args `text` for command `copy_text`: command copy_text expected a value for key text but the IPC call used a bytes payload");
    EXPECT_TRUE(decode_arguments(*find_command("load_session"), bytes, {}));
}

// Decoded values are read back through the typed getters of the returned arguments.
TEST(ArgumentDecoding, ValuesAreReadBack)
{
    auto args = decode_arguments(*find_command("register_shortcuts"),
        Payload(Json::parse(R"({"dictation":["Ctrl+Space"],"copy":[],"paste":[],"scratchpad":[],"voiceCommand":[],"transforms":[["transform:x","Alt+T"]],"mode":"hold"})")), {});
    ASSERT_TRUE(args);
    EXPECT_EQ(args->texts("dictation"), std::vector<std::string> { "Ctrl+Space" });
    // An absent optional list reads back as empty rather than as a failure.
    EXPECT_TRUE(args->optional_texts("handsFree").empty());
    // Pairs keep their order: at(0).second is the second text of the first pair, Alt+T.
    EXPECT_EQ(args->text_pairs("transforms").at(0).second, "Alt+T");
    EXPECT_EQ(args->text("mode"), "hold");

    // An explicit maxAgeSeconds of 0 is decoded and returned as the value 0.
    auto purge = decode_arguments(*find_command("purge_dictation_audio"), Payload(Json::parse(R"({"maxAgeSeconds":0})")), {});
    ASSERT_TRUE(purge);
    EXPECT_EQ(purge->optional_uint64("maxAgeSeconds"), 0u);
}

// A record argument is passed to the reader registered under its type name. The reader's own error
// text becomes the rejection, prefixed with the key and the command.
TEST(ArgumentDecoding, RecordReaderDecides)
{
    RecordReaders readers;
    // Returns any object unchanged and refuses everything else, wording the found value with
    // describe_json_value.
    readers["StoredSession"] = [](Json const& value) -> Result<Json, std::string> {
        if (!value.is_object())
            return std::string("invalid type: ") + describe_json_value(value) + ", expected struct StoredSession";
        return value;
    };
    auto rejected = decode_arguments(*find_command("store_session"), Payload(Json::parse(R"({"session":"x"})")), readers);
    ASSERT_FALSE(rejected);
    EXPECT_EQ(rejected.error(), "invalid args `session` for command `store_session`: invalid type: string \"x\", expected struct StoredSession");
}

}
