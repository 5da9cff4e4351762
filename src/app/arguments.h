#pragma once

#include "app/command_table.h"
#include "app/json.h"
#include "app/result.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tovrelin {

using Bytes = std::vector<std::uint8_t>;

// What a page sent: a JSON value (an object for every call of our front end)
// or a raw byte body.
using Payload = std::variant<Json, Bytes>;

// Reads a record argument; a failure is the rejection reason ("invalid type: …").
using RecordReader = std::function<Result<Json, std::string>(Json const&)>;
using RecordReaders = std::map<std::string, RecordReader, std::less<>>;

using ArgValue = std::variant<
    std::monostate, // absent optional, or a context parameter
    std::string,
    bool,
    std::int32_t,
    float,
    std::vector<std::string>,
    std::vector<std::pair<std::string, std::string>>,
    std::uint64_t,
    Json>;

// The decoded arguments of one call, reached by key with the kind the command
// table gives. Asking for a key or kind the table does not list is a bug and
// throws.
class Arguments {
public:
    std::string const& text(std::string_view key) const;
    std::optional<std::string> optional_text(std::string_view key) const;
    bool flag(std::string_view key) const;
    std::int32_t int32(std::string_view key) const;
    float float32(std::string_view key) const;
    std::vector<std::string> const& texts(std::string_view key) const;
    // An absent optional list reads as empty.
    std::vector<std::string> optional_texts(std::string_view key) const;
    std::vector<std::pair<std::string, std::string>> const& text_pairs(std::string_view key) const;
    std::optional<std::uint64_t> optional_uint64(std::string_view key) const;
    Json const& record(std::string_view key) const;

private:
    friend Result<Arguments, std::string> decode_arguments(CommandSpec const&, Payload const&, RecordReaders const&);
    ArgValue const& find(std::string_view key) const;

    std::vector<std::pair<std::string_view, ArgValue>> m_values;
};

// Decodes every argument in the order of the command's list. The first failure
// is the whole answer: the rejection text, a JSON string for the page.
Result<Arguments, std::string> decode_arguments(CommandSpec const& spec, Payload const& payload, RecordReaders const& readers);

// How the JSON reader describes what it found: "null", "integer `5`",
// "floating point `2.0`", "string \"x\"", "sequence", "map", "boolean `true`".
std::string describe_json_value(Json const& value);

}
