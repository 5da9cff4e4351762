#include "strict/json_record.h"

#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tovrelin::strict {

namespace {

// Builds the value as the parser reports it. A small object is searched for
// a repeated key as each key comes; a larger one is checked once, when it
// closes, through an index of its keys, so that reading stays linear in the
// text however many keys an object has (the ordered object type alone
// searches its members on every insertion).
class StrictBuilder final : public nlohmann::json_sax<Json> {
public:
    StrictBuilder(std::size_t max_depth, RepeatedKeys repeated)
        : m_max_depth(max_depth)
        , m_repeated(repeated)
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
        Open& open = m_stack.back();
        Members& members = members_of(*open.container);
        m_member.reset();
        if (members.size() < searched_members) {
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (members[i].first == key)
                    m_member = i;
            }
            if (m_member && m_repeated == RepeatedKeys::Refuse)
                return refuse("duplicate key `" + key + "`");
        } else {
            open.check_at_close = true;
        }
        m_key = std::move(key);
        return true;
    }
    bool end_object() override
    {
        Open& open = m_stack.back();
        if (open.check_at_close && !settle_repeated_keys(members_of(*open.container)))
            return false;
        return close();
    }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const& error) override
    {
        return refuse(error.what());
    }

private:
    using Members = Json::object_t::Container;

    // Objects smaller than this are searched as each key comes.
    static constexpr std::size_t searched_members = 16;

    struct Open {
        Json* container;
        bool check_at_close = false;
    };

    static Members& members_of(Json& object) { return static_cast<Members&>(object.get_ref<Json::object_t&>()); }

    // Refuses a repeated key, or keeps each key at its first place with its
    // last value. The keys no longer move, so the index points into them.
    bool settle_repeated_keys(Members& members)
    {
        std::unordered_map<std::string_view, std::size_t> first;
        first.reserve(members.size());
        std::vector<std::size_t> later;
        for (std::size_t i = 0; i < members.size(); ++i) {
            auto [it, inserted] = first.emplace(members[i].first, i);
            if (inserted)
                continue;
            if (m_repeated == RepeatedKeys::Refuse)
                return refuse("duplicate key `" + members[i].first + "`");
            members[it->second].second = std::move(members[i].second);
            later.push_back(i);
        }
        if (later.empty())
            return true;
        Members kept;
        kept.reserve(members.size() - later.size());
        std::size_t next = 0;
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (next < later.size() && later[next] == i) {
                ++next;
                continue;
            }
            kept.emplace_back(members[i].first, std::move(members[i].second));
        }
        members.swap(kept);
        return true;
    }

    bool refuse(std::string reason)
    {
        if (m_refusal.empty())
            m_refusal = std::move(reason);
        return false;
    }

    // Places a value where the parser is: the root, the next array element,
    // or the object member of the last key. A repeated key found as it came
    // keeps its first place and takes the new value, as JSON.parse does.
    Json* place(Json value)
    {
        if (m_stack.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Json& container = *m_stack.back().container;
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        Members& members = members_of(container);
        if (m_member) {
            std::size_t const at = *std::exchange(m_member, std::nullopt);
            members[at].second = std::move(value);
            return &members[at].second;
        }
        members.emplace_back(std::move(m_key), std::move(value));
        return &members.back().second;
    }

    bool put(Json value)
    {
        place(std::move(value));
        return true;
    }

    bool open(Json container)
    {
        if (m_stack.size() >= m_max_depth)
            return refuse("nested deeper than " + std::to_string(m_max_depth) + " levels");
        Json* placed = place(std::move(container));
        m_stack.push_back(Open { placed });
        return true;
    }

    bool close()
    {
        m_stack.pop_back();
        return true;
    }

    std::size_t m_max_depth;
    RepeatedKeys m_repeated;
    Json m_root;
    std::vector<Open> m_stack;
    std::string m_key;
    std::optional<std::size_t> m_member;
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

JsonResult<Json> parse_json(std::string_view text, std::size_t max_depth, RepeatedKeys repeated)
{
    // The library would skip a byte-order mark; a strict reader does not.
    if (text.starts_with("\xef\xbb\xbf"))
        return JsonRefusal { "byte-order mark" };
    StrictBuilder builder(max_depth, repeated);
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
