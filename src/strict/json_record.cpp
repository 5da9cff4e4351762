#include "strict/json_record.h"

#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tovrelin::strict {

namespace {

// Builds the value as the reader reports it. A small object is searched for
// a repeated key as each key comes; a larger one is checked once, when it
// closes, through an index of its keys, so that reading stays linear in the
// text however many keys an object has (the ordered object type alone
// searches its members on every insertion).
class StrictBuilder final {
public:
    StrictBuilder(std::size_t max_depth, RepeatedKeys repeated)
        : m_max_depth(max_depth)
        , m_repeated(repeated)
    {
    }

    Json& root() { return m_root; }
    std::string const& refusal() const { return m_refusal; }

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(std::int64_t value) { return put(Json(value)); }
    bool number_unsigned(std::uint64_t value) { return put(Json(value)); }
    bool number_float(double value) { return put(Json(value)); }
    bool string(std::string& value) { return put(Json(std::move(value))); }

    bool start_object() { return open(Json::object()); }
    bool key(std::string& key)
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
    bool end_object()
    {
        Open& open = m_stack.back();
        if (open.check_at_close && !settle_repeated_keys(members_of(*open.container)))
            return false;
        return close();
    }
    bool start_array() { return open(Json::array()); }
    bool end_array() { return close(); }

    bool refuse(std::string reason)
    {
        if (m_refusal.empty())
            m_refusal = std::move(reason);
        return false;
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

// Keeps the outer object's members apart as slices of the text, without
// building their values: a store file of tens of megabytes is checked in one
// pass and its values handed out as they were written. Repeated keys deeper
// down are left in the text, where JSON.parse and parse_json with KeepLast
// read them alike.
class MemberSplitter final {
public:
    explicit MemberSplitter(std::size_t max_depth)
        : m_max_depth(max_depth)
    {
    }

    void follow(char const* const* cursor) { m_cursor = cursor; }
    std::vector<JsonMember>& members() { return m_members; }
    std::string const& refusal() const { return m_refusal; }

    bool null() { return scalar(); }
    bool boolean(bool) { return scalar(); }
    bool number_integer(std::int64_t) { return scalar(); }
    bool number_unsigned(std::uint64_t) { return scalar(); }
    bool number_float(double) { return scalar(); }
    bool string(std::string&) { return scalar(); }

    bool start_object() { return open(); }
    bool key(std::string& key)
    {
        if (m_depth == 1) {
            m_key = std::move(key);
            m_after_key = *m_cursor;
        }
        return true;
    }
    bool end_object() { return close(); }
    bool start_array() { return m_depth == 0 ? refuse("not an object") : open(); }
    bool end_array() { return close(); }

    bool refuse(std::string reason)
    {
        if (m_refusal.empty())
            m_refusal = std::move(reason);
        return false;
    }

private:
    bool scalar()
    {
        if (m_depth == 0)
            return refuse("not an object");
        if (m_depth == 1)
            finish();
        return true;
    }
    bool open()
    {
        if (m_depth >= m_max_depth)
            return refuse("nested deeper than " + std::to_string(m_max_depth) + " levels");
        ++m_depth;
        return true;
    }
    bool close()
    {
        if (--m_depth == 1)
            finish();
        return true;
    }
    // The member whose value ends at the cursor: it starts after its key's
    // colon and the white space around it, which the reader has passed.
    void finish()
    {
        char const* start = m_after_key;
        while (*start == ' ' || *start == '\t' || *start == '\n' || *start == '\r' || *start == ':')
            ++start;
        std::string_view const text(start, std::size_t(*m_cursor - start));
        auto [at, inserted] = m_index.emplace(m_key, m_members.size());
        if (inserted)
            m_members.push_back(JsonMember { std::move(m_key), text });
        else
            m_members[at->second].text = text;
    }

    std::size_t m_max_depth;
    std::size_t m_depth = 0;
    char const* const* m_cursor = nullptr;
    char const* m_after_key = nullptr;
    std::string m_key;
    std::vector<JsonMember> m_members;
    std::unordered_map<std::string, std::size_t> m_index;
    std::string m_refusal;
};

static_assert(std::endian::native == std::endian::little, "the string scan reads eight bytes at a time, lowest address first");

// Reads JSON text in one pass, reporting each value to the builder. Strings
// are scanned eight bytes at a time and their plain runs copied whole: the
// library's lexer goes one character at a time, about 20 MB/s, which held
// large call bodies for seconds. It refuses what that lexer refuses, in the
// same order: white space other than JSON's four, control characters and
// invalid UTF-8 in strings (overlong forms and encoded surrogates
// included), lone or unpaired surrogate escapes, numbers outside JSON's
// grammar and floats that overflow, and anything after the value. Nesting is
// kept on a stack of its own, never on the call stack.
template<typename Builder>
class Reader {
public:
    Reader(std::string_view text, Builder& builder)
        : m_at(text.data())
        , m_end(text.data() + text.size())
        , m_builder(builder)
    {
        if constexpr (requires { builder.follow(&m_at); })
            builder.follow(&m_at);
    }

    bool read()
    {
        enum class Next { Value,
            Key,
            AfterValue };
        std::vector<bool> in_object;
        Next next = Next::Value;
        for (;;) {
            switch (next) {
            case Next::Value:
                skip_space();
                if (m_at == m_end)
                    return fail("end of text where a value should be");
                if (*m_at == '{') {
                    ++m_at;
                    if (!m_builder.start_object())
                        return false;
                    skip_space();
                    if (m_at != m_end && *m_at == '}') {
                        ++m_at;
                        if (!m_builder.end_object())
                            return false;
                        next = Next::AfterValue;
                    } else {
                        in_object.push_back(true);
                        next = Next::Key;
                    }
                } else if (*m_at == '[') {
                    ++m_at;
                    if (!m_builder.start_array())
                        return false;
                    skip_space();
                    if (m_at != m_end && *m_at == ']') {
                        ++m_at;
                        if (!m_builder.end_array())
                            return false;
                        next = Next::AfterValue;
                    } else {
                        in_object.push_back(false);
                    }
                } else {
                    if (!scalar())
                        return false;
                    next = Next::AfterValue;
                }
                break;
            case Next::Key:
                skip_space();
                if (m_at == m_end || *m_at != '"')
                    return fail("expected a key");
                if (!string() || !m_builder.key(m_string))
                    return false;
                skip_space();
                if (m_at == m_end || *m_at != ':')
                    return fail("expected `:` after a key");
                ++m_at;
                next = Next::Value;
                break;
            case Next::AfterValue:
                skip_space();
                if (in_object.empty())
                    return m_at == m_end || fail("text after the value");
                if (m_at == m_end)
                    return fail("end of text inside a container");
                if (*m_at == ',') {
                    ++m_at;
                    next = in_object.back() ? Next::Key : Next::Value;
                } else if (*m_at == (in_object.back() ? '}' : ']')) {
                    ++m_at;
                    bool const closed = in_object.back() ? m_builder.end_object() : m_builder.end_array();
                    if (!closed)
                        return false;
                    in_object.pop_back();
                } else {
                    return fail(in_object.back() ? "expected `,` or `}`" : "expected `,` or `]`");
                }
                break;
            }
        }
    }

private:
    bool fail(std::string reason) { return m_builder.refuse(std::move(reason)); }

    void skip_space()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
            ++m_at;
    }

    bool scalar()
    {
        switch (*m_at) {
        case '"': return string() && m_builder.string(m_string);
        case 't': return word("true") && m_builder.boolean(true);
        case 'f': return word("false") && m_builder.boolean(false);
        case 'n': return word("null") && m_builder.null();
        default: return number();
        }
    }

    bool word(std::string_view literal)
    {
        if (std::size_t(m_end - m_at) < literal.size() || std::string_view(m_at, literal.size()) != literal)
            return fail("invalid literal");
        m_at += literal.size();
        return true;
    }

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    bool digits()
    {
        if (m_at == m_end || !is_digit(*m_at))
            return false;
        while (m_at != m_end && is_digit(*m_at))
            ++m_at;
        return true;
    }

    // An integer that fits its type keeps it (unsigned unless negative);
    // any other number is a double, as the library reads them.
    bool number()
    {
        char const* const start = m_at;
        bool const negative = *m_at == '-';
        if (negative)
            ++m_at;
        if (m_at != m_end && *m_at == '0')
            ++m_at;
        else if (!digits())
            return fail("invalid number");
        bool integer = true;
        if (m_at != m_end && *m_at == '.') {
            ++m_at;
            integer = false;
            if (!digits())
                return fail("invalid number");
        }
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            integer = false;
            if (m_at != m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            if (!digits())
                return fail("invalid number");
        }
        if (integer) {
            if (negative) {
                std::int64_t value = 0;
                auto [end, error] = std::from_chars(start, m_at, value);
                if (error == std::errc() && end == m_at)
                    return m_builder.number_integer(value);
            } else {
                std::uint64_t value = 0;
                auto [end, error] = std::from_chars(start, m_at, value);
                if (error == std::errc() && end == m_at)
                    return m_builder.number_unsigned(value);
            }
        }
        // strtod in the C locale: the program's own locale may write a
        // comma for the decimal point.
        static locale_t const c_numbers = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
        std::string const written(start, m_at);
        double const value = strtod_l(written.c_str(), nullptr, c_numbers);
        if (!std::isfinite(value))
            return fail("number overflow");
        return m_builder.number_float(value);
    }

    static std::uint64_t load(char const* at)
    {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        return word;
    }

    // The high bit of each byte that ends a plain run: a control character,
    // a quote, a backslash, or a byte of a multi-byte character. A borrow
    // may mark a byte above a true one, never below, so the lowest mark is
    // exact.
    static std::uint64_t stops_in(std::uint64_t word)
    {
        constexpr std::uint64_t ones = 0x0101010101010101;
        constexpr std::uint64_t highs = 0x8080808080808080;
        std::uint64_t const quote = word ^ (ones * '"');
        std::uint64_t const backslash = word ^ (ones * '\\');
        std::uint64_t const control = (word - ones * 0x20) & ~word;
        return (control | ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) | word) & highs;
    }

    static bool stops(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c >= 0x80; }

    // What each one-letter escape stands for; zero for the rest.
    static constexpr std::array<char, 256> one_letter_escapes = [] {
        std::array<char, 256> table {};
        table['"'] = '"';
        table['\\'] = '\\';
        table['/'] = '/';
        table['b'] = '\b';
        table['f'] = '\f';
        table['n'] = '\n';
        table['r'] = '\r';
        table['t'] = '\t';
        return table;
    }();

    // The string at m_at (its opening quote) into m_string.
    bool string()
    {
        char const* at = m_at + 1;
        m_string.clear();
        char const* run = at;
        for (;;) {
            while (m_end - at >= 8) {
                std::uint64_t const found = stops_in(load(at));
                if (found) {
                    at += std::countr_zero(found) / 8;
                    break;
                }
                at += 8;
            }
            while (at != m_end && !stops(static_cast<unsigned char>(*at)))
                ++at;
            m_at = at;
            if (at == m_end)
                return fail("unterminated string");
            auto const c = static_cast<unsigned char>(*at);
            if (c == '"') {
                m_string.append(run, std::size_t(at - run));
                m_at = at + 1;
                return true;
            }
            if (c == '\\') {
                m_string.append(run, std::size_t(at - run));
                // Escapes often come in runs: a text of many line breaks.
                do {
                    if (m_end - at < 2)
                        return fail("unterminated string");
                    if (char const plain = one_letter_escapes[static_cast<unsigned char>(at[1])]) {
                        m_string += plain;
                        at += 2;
                    } else if (at[1] == 'u') {
                        m_at = at + 2;
                        if (!unicode_escape())
                            return false;
                        at = m_at;
                    } else {
                        return fail("invalid escape");
                    }
                } while (at != m_end && *at == '\\');
                run = at;
            } else if (c < 0x20) {
                return fail("control character in a string");
            } else if (!multibyte()) {
                return fail("invalid UTF-8 in a string");
            } else {
                at = m_at;
            }
        }
    }

    // One UTF-8 character of two to four bytes at m_at, left in the run.
    bool multibyte()
    {
        auto byte = [&](std::size_t i) { return static_cast<unsigned char>(m_at[i]); };
        auto continues = [&](std::size_t i, unsigned char low = 0x80, unsigned char high = 0xBF) {
            return std::size_t(m_end - m_at) > i && byte(i) >= low && byte(i) <= high;
        };
        unsigned char const lead = byte(0);
        std::size_t length = 0;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = continues(1) ? 2 : 0;
        else if (lead == 0xE0)
            length = continues(1, 0xA0) && continues(2) ? 3 : 0;
        else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
            length = continues(1) && continues(2) ? 3 : 0;
        else if (lead == 0xED)
            length = continues(1, 0x80, 0x9F) && continues(2) ? 3 : 0;
        else if (lead == 0xF0)
            length = continues(1, 0x90) && continues(2) && continues(3) ? 4 : 0;
        else if (lead >= 0xF1 && lead <= 0xF3)
            length = continues(1) && continues(2) && continues(3) ? 4 : 0;
        else if (lead == 0xF4)
            length = continues(1, 0x80, 0x8F) && continues(2) && continues(3) ? 4 : 0;
        m_at += length;
        return length != 0;
    }

    bool hex4(std::uint32_t& value)
    {
        if (m_end - m_at < 4)
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            char const c = *m_at++;
            std::uint32_t digit;
            if (c >= '0' && c <= '9')
                digit = std::uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = std::uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = std::uint32_t(c - 'A' + 10);
            else
                return false;
            value = value << 4 | digit;
        }
        return true;
    }

    // The four hex digits of a \\u escape at m_at and, for a high
    // surrogate, the low one's escape after them, appended as UTF-8.
    bool unicode_escape()
    {
        std::uint32_t code = 0;
        if (!hex4(code))
            return fail("invalid \\u escape");
        if (code >= 0xDC00 && code <= 0xDFFF)
            return fail("lone low surrogate");
        if (code >= 0xD800 && code <= 0xDBFF) {
            std::uint32_t low = 0;
            if (m_end - m_at < 2 || m_at[0] != '\\' || m_at[1] != 'u')
                return fail("high surrogate without its low half");
            m_at += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                return fail("high surrogate without its low half");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        if (code < 0x80) {
            m_string += char(code);
        } else if (code < 0x800) {
            m_string += char(0xC0 | code >> 6);
            m_string += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            m_string += char(0xE0 | code >> 12);
            m_string += char(0x80 | (code >> 6 & 0x3F));
            m_string += char(0x80 | (code & 0x3F));
        } else {
            m_string += char(0xF0 | code >> 18);
            m_string += char(0x80 | (code >> 12 & 0x3F));
            m_string += char(0x80 | (code >> 6 & 0x3F));
            m_string += char(0x80 | (code & 0x3F));
        }
        return true;
    }

    char const* m_at;
    char const* m_end;
    Builder& m_builder;
    std::string m_string;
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
    if (!Reader(text, builder).read())
        return JsonRefusal { builder.refusal().empty() ? std::string("malformed JSON") : builder.refusal() };
    return std::move(builder.root());
}

JsonResult<std::vector<JsonMember>> split_json_object(std::string_view text, std::size_t max_depth)
{
    if (text.starts_with("\xef\xbb\xbf"))
        return JsonRefusal { "byte-order mark" };
    MemberSplitter splitter(max_depth);
    if (!Reader(text, splitter).read())
        return JsonRefusal { splitter.refusal().empty() ? std::string("malformed JSON") : splitter.refusal() };
    return std::move(splitter.members());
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
