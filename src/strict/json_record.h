#pragma once

#include "app/json.h"
#include "app/result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovrelin::strict {

// Why a text is not the record it should be. Its words never reach the user:
// each caller maps a refusal to its own error code.
struct JsonRefusal {
    std::string reason;
};

template<typename T>
using JsonResult = Result<T, JsonRefusal>;

enum class RepeatedKeys {
    Refuse = 1,
    // The first place and the last value, as JSON.parse reads them.
    KeepLast,
};

// One JSON value, read strictly: a key present twice in one object is
// refused (the library's own parser would keep the last one silently) unless
// `repeated` says otherwise, so is a byte-order mark, anything but JSON white
// space after the value, invalid UTF-8, and nesting deeper than `max_depth`.
// Numbers keep their written kind: 1 reads as an integer, 1.0 as a float.
// Time and memory are linear in the text, however many keys an object has;
// the value it answers is at most `max_depth` deep, so copying and writing it
// recurse no further.
JsonResult<Json> parse_json(std::string_view text, std::size_t max_depth = 32, RepeatedKeys repeated = RepeatedKeys::Refuse);

struct JsonMember {
    std::string key;
    // The value as written, white space inside it included.
    std::string_view text;
};

// The members of a JSON object, in their order, each value left as its slice
// of `text`: the text is read as strictly as parse_json reads it with
// KeepLast (a key repeated in the object keeps its first place and its last
// value), but no value is built, so a large file costs one pass and no tree.
JsonResult<std::vector<JsonMember>> split_json_object(std::string_view text, std::size_t max_depth = 32);

// The values of a record with a fixed list of fields, in that order. The
// record is either an object holding exactly those keys (none unknown, none
// missing) or an array of exactly that many values in the same order.
JsonResult<std::vector<Json const*>> record_fields(Json const& value, std::span<std::string_view const> fields);

// Typed values. A value of another JSON kind is refused: no number reads as a
// string or the other way round, and a float never reads as an integer.
JsonResult<std::string> read_string(Json const& value);
// A non-negative integer of at most `maximum`.
JsonResult<std::uint64_t> read_unsigned(Json const& value, std::uint64_t maximum);
JsonResult<std::vector<std::string>> read_string_list(Json const& value);

}
