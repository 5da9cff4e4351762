#include "strict/json_record.h"

#include <limits>

namespace tovrelin::strict {

namespace {

// Builds the value as the parser reports it, refusing a duplicate key the
// moment it is seen.
class StrictBuilder final : public nlohmann::json_sax<Json> {
public:
    explicit StrictBuilder(std::size_t max_depth)
        : m_max_depth(max_depth)
    {
    }

    Json& root() { return m_root; }
    std::string const& refusal() const { return m_refusal; }

    bool null() override { return put(Json(nullptr)); }
    bool boolean(bool value) override { return put(Json(value)); }
    bool number_integer(number_integer_t value) override { return put(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return put(Json(value)); }
    bool number_float(number_float_t value, string_t const&) override { return put(Json(value)); }
    bool string(string_t& value) override { return put(Json(std::move(value))); }
    bool binary(binary_t&) override { return refuse("binary value"); }

    bool start_object(std::size_t) override { return open(Json::object()); }
    bool key(string_t& key) override
    {
        Json& object = *m_stack.back();
        if (object.contains(key))
            return refuse("duplicate key `" + key + "`");
        m_key = std::move(key);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const& error) override
    {
        return refuse(error.what());
    }

private:
    bool refuse(std::string reason)
    {
        if (m_refusal.empty())
            m_refusal = std::move(reason);
        return false;
    }

    // Places a value where the parser is: the root, the next array element,
    // or the object member of the last key.
    Json* place(Json value)
    {
        if (m_stack.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Json& container = *m_stack.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        auto [it, inserted] = container.emplace(std::move(m_key), std::move(value));
        (void)inserted;
        return &it.value();
    }

    bool put(Json value)
    {
        place(std::move(value));
        return true;
    }

    bool open(Json container)
    {
        if (m_stack.size() >= m_max_depth)
            return refuse("nesting too deep");
        m_stack.push_back(place(std::move(container)));
        return true;
    }

    bool close()
    {
        m_stack.pop_back();
        return true;
    }

    std::size_t m_max_depth;
    Json m_root;
    std::vector<Json*> m_stack;
    std::string m_key;
    std::string m_refusal;
};

std::string_view kind_of(Json const& value)
{
    switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer";
    case Json::value_t::number_float: return "float";
    case Json::value_t::string: return "string";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    default: return "value";
    }
}

JsonRefusal wrong_kind(Json const& value, std::string_view wanted)
{
    return JsonRefusal { "expected " + std::string(wanted) + ", found " + std::string(kind_of(value)) };
}

}

JsonResult<Json> parse_json(std::string_view text, std::size_t max_depth)
{
    // The library would skip a byte-order mark; a strict reader does not.
    if (text.starts_with("\xef\xbb\xbf"))
        return JsonRefusal { "byte-order mark" };
    StrictBuilder builder(max_depth);
    bool parsed = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true, false);
    if (!parsed)
        return JsonRefusal { builder.refusal().empty() ? std::string("malformed JSON") : builder.refusal() };
    return std::move(builder.root());
}

JsonResult<std::vector<Json const*>> record_fields(Json const& value, std::span<std::string_view const> fields)
{
    std::vector<Json const*> values;
    values.reserve(fields.size());
    if (value.is_array()) {
        if (value.size() != fields.size())
            return JsonRefusal { "expected " + std::to_string(fields.size()) + " values, found " + std::to_string(value.size()) };
        for (Json const& element : value)
            values.push_back(&element);
        return values;
    }
    if (!value.is_object())
        return wrong_kind(value, "object or array");
    for (auto const& [key, member] : value.items()) {
        (void)member;
        bool known = false;
        for (std::string_view field : fields)
            known = known || key == field;
        if (!known)
            return JsonRefusal { "unknown key `" + key + "`" };
    }
    for (std::string_view field : fields) {
        auto it = value.find(field);
        if (it == value.end())
            return JsonRefusal { "missing key `" + std::string(field) + "`" };
        values.push_back(&*it);
    }
    return values;
}

JsonResult<std::string> read_string(Json const& value)
{
    if (!value.is_string())
        return wrong_kind(value, "string");
    return value.get<std::string>();
}

JsonResult<std::uint64_t> read_unsigned(Json const& value, std::uint64_t maximum)
{
    std::uint64_t number;
    if (value.is_number_unsigned()) {
        number = value.get<std::uint64_t>();
    } else if (value.is_number_integer()) {
        // "-0" is the only negative text that names a non-negative integer.
        auto signed_number = value.get<std::int64_t>();
        if (signed_number < 0)
            return JsonRefusal { "negative integer" };
        number = static_cast<std::uint64_t>(signed_number);
    } else {
        return wrong_kind(value, "integer");
    }
    if (number > maximum)
        return JsonRefusal { "integer out of range" };
    return number;
}

JsonResult<std::vector<std::string>> read_string_list(Json const& value)
{
    if (!value.is_array())
        return wrong_kind(value, "array");
    std::vector<std::string> strings;
    strings.reserve(value.size());
    for (Json const& element : value) {
        auto text = read_string(element);
        if (!text)
            return std::move(text).error();
        strings.push_back(std::move(*text));
    }
    return strings;
}

}
