/*
 * Turns a call payload into the typed arguments a command spec lists, walking the spec's arguments
 * in order and decoding each present value by its kind. Any failure comes back as one reason
 * string prefixed with the argument key and command name, worded as describe_json_value describes
 * values. Arguments keeps the decoded values in spec order and hands them out by key, each
 * accessor expecting the variant alternative its kind produced.
 */
#include "app/arguments.h"

#include <charconv>
#include <limits>
#include <stdexcept>

namespace tovrelin {

namespace {

// Escapes only quotes, backslashes, newline, carriage return and tab; other control characters go
// through unchanged.
std::string escape_debug(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out;
}

// to_chars in fixed form gives the shortest text that reads back to the value, so 2.5 stays "2.5",
// while a whole value such as 2 has no point and gets ".0" appended, reading "2.0".
std::string format_float(double value)
{
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    if (text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

// For a JSON null where text is required this gives "invalid type: null, expected a string".
std::string invalid_type(Json const& found, std::string_view expected)
{
    return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

// Numbers written with a decimal point or an exponent are floats even when
// their value is whole; the parser keeps that distinction.
bool is_integer(Json const& value)
{
    return value.is_number_integer();
}

Result<ArgValue, std::string> decode_int32(Json const& value)
{
    // So 1.0 or 1e3 is refused, e.g. as "invalid type: floating point `1000.0`, expected i32",
    // although its value is whole.
    if (!is_integer(value))
        return invalid_type(value, "i32");
    // Non-negative integers read from text arrive unsigned, so this branch checks only the upper
    // bound; 3000000000 fails it with "invalid value: integer `3000000000`, expected i32".
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return "invalid value: integer `" + std::to_string(v) + "`, expected i32";
        return ArgValue(static_cast<std::int32_t>(v));
    }
    auto v = value.get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return "invalid value: integer `" + std::to_string(v) + "`, expected i32";
    return ArgValue(static_cast<std::int32_t>(v));
}

Result<ArgValue, std::string> decode_uint64(Json const& value)
{
    if (!is_integer(value))
        return invalid_type(value, "u64");
    if (value.is_number_unsigned())
        return ArgValue(value.get<std::uint64_t>());
    // A negative value such as -1 is refused as "invalid value: integer `-1`, expected u64"; zero
    // and above convert unchanged.
    auto v = value.get<std::int64_t>();
    if (v < 0)
        return "invalid value: integer `" + std::to_string(v) + "`, expected u64";
    return ArgValue(static_cast<std::uint64_t>(v));
}

Result<ArgValue, std::string> decode_text_list(Json const& value)
{
    if (!value.is_array())
        return invalid_type(value, "a sequence");
    std::vector<std::string> texts;
    texts.reserve(value.size());
    for (auto const& element : value) {
        // The first element that is not a string refuses the whole list, naming that element, e.g.
        // "invalid type: integer `3`, expected a string".
        if (!element.is_string())
            return invalid_type(element, "a string");
        texts.push_back(element.get<std::string>());
    }
    return ArgValue(std::move(texts));
}

Result<ArgValue, std::string> decode_text_pairs(Json const& value)
{
    if (!value.is_array())
        return invalid_type(value, "a sequence");
    std::vector<std::pair<std::string, std::string>> pairs;
    for (auto const& element : value) {
        if (!element.is_array())
            return invalid_type(element, "a tuple of size 2");
        // Each pair must be an array of exactly two strings: ["a"] gives "invalid length 1,
        // expected a tuple of size 2", and ["a","b","c"] gives "invalid length 3, expected fewer
        // elements in array".
        if (element.size() < 2)
            return "invalid length " + std::to_string(element.size()) + ", expected a tuple of size 2";
        if (element.size() > 2)
            return "invalid length " + std::to_string(element.size()) + ", expected fewer elements in array";
        if (!element[0].is_string())
            return invalid_type(element[0], "a string");
        if (!element[1].is_string())
            return invalid_type(element[1], "a string");
        pairs.emplace_back(element[0].get<std::string>(), element[1].get<std::string>());
    }
    return ArgValue(std::move(pairs));
}

// `value` is null for an absent key; `present` tells the two apart.
Result<ArgValue, std::string> decode_value(ArgSpec const& arg, Json const* value, RecordReaders const& readers)
{
    // For the optional kinds a key present with JSON null counts as missing; for the others null
    // fails their type check. Non-optional kinds only arrive here with a non-null pointer, because
    // decode_arguments refuses a missing required key first.
    bool const absent_or_null = value == nullptr || value->is_null();
    switch (arg.kind) {
    case ArgKind::Text:
        if (!value->is_string())
            return invalid_type(*value, "a string");
        return ArgValue(value->get<std::string>());
    case ArgKind::OptionalText:
        if (absent_or_null)
            return ArgValue();
        if (!value->is_string())
            return invalid_type(*value, "a string");
        return ArgValue(value->get<std::string>());
    case ArgKind::Flag:
        if (!value->is_boolean())
            return invalid_type(*value, "a boolean");
        return ArgValue(value->get<bool>());
    case ArgKind::Int32:
        return decode_int32(*value);
    case ArgKind::Float32:
        // Any JSON number passes, integer or float, and goes through double to float, so 3 gives
        // 3.0f.
        if (!value->is_number())
            return invalid_type(*value, "f32");
        return ArgValue(static_cast<float>(value->get<double>()));
    case ArgKind::TextList:
        return decode_text_list(*value);
    case ArgKind::OptionalTextList:
        if (absent_or_null)
            return ArgValue();
        return decode_text_list(*value);
    case ArgKind::TextPairList:
        return decode_text_pairs(*value);
    case ArgKind::OptionalUint64:
        if (absent_or_null)
            return ArgValue();
        return decode_uint64(*value);
    case ArgKind::Record: {
        // A record kind with no registered reader takes any JSON object as it stands and refuses
        // anything else as "expected struct" plus the record name; with a reader, that reader's
        // reason string becomes the rejection reason and its returned Json is kept.
        auto reader = readers.find(arg.record);
        if (reader == readers.end()) {
            if (!value->is_object())
                return invalid_type(*value, "struct " + std::string(arg.record));
            return ArgValue(*value);
        }
        auto read = reader->second(*value);
        if (!read)
            return std::move(read).error();
        return ArgValue(std::move(read).value());
    }
    case ArgKind::State:
    case ArgKind::App:
        return ArgValue();
    }
    throw std::logic_error("unknown argument kind");
}

bool is_optional(ArgKind kind)
{
    // Only these three kinds may be missing; a missing Record, Flag or any other kind is refused
    // as a missing required key.
    return kind == ArgKind::OptionalText || kind == ArgKind::OptionalTextList || kind == ArgKind::OptionalUint64;
}

std::string rejection(CommandSpec const& spec, ArgSpec const& arg, std::string_view reason)
{
    // Gives e.g. "invalid args `lang` for command `start`: invalid type: null, expected a string".
    std::string text = "invalid args `";
    text += arg.key;
    text += "` for command `";
    text += spec.name;
    text += "`: ";
    text += reason;
    return text;
}

}

std::string describe_json_value(Json const& value)
{
    switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + format_float(value.get<double>()) + "`";
    case Json::value_t::string: return "string \"" + escape_debug(value.get_ref<std::string const&>()) + "\"";
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: return "unit value";
    }
    return "unit value";
}

Result<Arguments, std::string> decode_arguments(CommandSpec const& spec, Payload const& payload, RecordReaders const& readers)
{
    Arguments arguments;
    arguments.m_values.reserve(spec.args.size());
    // A bytes payload leaves object null; such a call still decodes when the spec lists only State
    // and App arguments, since those are filled without reading the payload.
    Json const* object = std::get_if<Json>(&payload);
    for (ArgSpec const& arg : spec.args) {
        if (arg.kind == ArgKind::State || arg.kind == ArgKind::App) {
            // An empty slot is kept for each context argument so that find still locates every key
            // the spec lists.
            arguments.m_values.emplace_back(arg.key, ArgValue());
            continue;
        }
        if (!object) {
            return rejection(spec, arg,
                "command " + std::string(spec.name) + " expected a value for key " + std::string(arg.key) + " but the IPC call used a bytes payload");
        }
        Json const* value = nullptr;
        // A value that is not an object, such as an array, yields no keys: required arguments then
        // fail as missing and optional ones read as absent.
        if (object->is_object()) {
            auto found = object->find(arg.key);
            if (found != object->end())
                value = &*found;
        }
        if (!value && !is_optional(arg.kind))
            return rejection(spec, arg, "command " + std::string(spec.name) + " missing required key " + std::string(arg.key));
        auto decoded = decode_value(arg, value, readers);
        if (!decoded)
            return rejection(spec, arg, decoded.error());
        // The key is stored as a view, so the spec's key text must outlive this Arguments.
        arguments.m_values.emplace_back(arg.key, std::move(decoded).value());
    }
    return arguments;
}

ArgValue const& Arguments::find(std::string_view key) const
{
    // Linear search in spec order; if the spec repeats a key, the first entry wins.
    for (auto const& [k, v] : m_values) {
        if (k == key)
            return v;
    }
    throw std::logic_error("no argument " + std::string(key));
}

// Each accessor throws std::bad_variant_access when the stored alternative is not the one it
// expects, e.g. text on a Flag argument.
std::string const& Arguments::text(std::string_view key) const { return std::get<std::string>(find(key)); }

std::optional<std::string> Arguments::optional_text(std::string_view key) const
{
    auto const& v = find(key);
    // An absent optional holds monostate, which reads as nullopt here.
    if (auto const* text = std::get_if<std::string>(&v))
        return *text;
    return std::nullopt;
}

bool Arguments::flag(std::string_view key) const { return std::get<bool>(find(key)); }
std::int32_t Arguments::int32(std::string_view key) const { return std::get<std::int32_t>(find(key)); }
float Arguments::float32(std::string_view key) const { return std::get<float>(find(key)); }
std::vector<std::string> const& Arguments::texts(std::string_view key) const { return std::get<std::vector<std::string>>(find(key)); }

std::vector<std::string> Arguments::optional_texts(std::string_view key) const
{
    auto const& v = find(key);
    if (auto const* texts = std::get_if<std::vector<std::string>>(&v))
        return *texts;
    return {};
}

std::vector<std::pair<std::string, std::string>> const& Arguments::text_pairs(std::string_view key) const
{
    return std::get<std::vector<std::pair<std::string, std::string>>>(find(key));
}

std::optional<std::uint64_t> Arguments::optional_uint64(std::string_view key) const
{
    auto const& v = find(key);
    if (auto const* n = std::get_if<std::uint64_t>(&v))
        return *n;
    return std::nullopt;
}

Json const& Arguments::record(std::string_view key) const { return std::get<Json>(find(key)); }

}
