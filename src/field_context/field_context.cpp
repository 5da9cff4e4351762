#include "field_context/field_context.h"

#include "field_context/foreground_target.h"
#include "text/ascii.h"
#include "text/utf8.h"
#include "text/white_space.h"

#include <array>

namespace tovrelin::field_context {

namespace {

bool has_line_break(std::string_view value) { return value.find_first_of("\r\n") != std::string_view::npos; }

std::optional<std::string> attribute(platform::ElementDescription const& element, std::string_view name)
{
    for (auto const& [key, value] : element.attributes)
        if (key == name)
            return value;
    return std::nullopt;
}

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}

std::string_view field_kind_name(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Search: return "search";
    case FieldKind::Secure: return "secure";
    case FieldKind::TextArea: return "textArea";
    case FieldKind::TextField: return "textField";
    case FieldKind::Unknown: break;
    }
    return "unknown";
}

Json FieldContext::to_json() const
{
    Json object = Json::object();
    object["prefix"] = prefix;
    object["suffix"] = suffix;
    object["isSecure"] = is_secure;
    object["selection"] = selection ? Json(*selection) : Json(nullptr);
    object["fieldKind"] = std::string(field_kind_name(kind));
    object["urlHost"] = url_host ? Json(*url_host) : Json(nullptr);
    return object;
}

FieldKind field_kind_of(platform::ElementDescription const& element, bool line_break)
{
    // The toolkits publish an author's ARIA role as the "xml-roles" object
    // attribute; WebKit gives the role of the element's own kind (a search
    // input's "searchbox") as "computed-role".
    auto role = attribute(element, "xml-roles");
    if (!role)
        role = attribute(element, "computed-role");
    if (role && text::equals_ignoring_ascii_case(text::trim_white_space_lossy(*role), "searchbox"))
        return FieldKind::Search;
    using platform::ElementRole;
    if (element.role == ElementRole::Document)
        return FieldKind::TextArea;
    bool edit = element.role == ElementRole::Entry || element.role == ElementRole::TextView
        || (element.role == ElementRole::Section && element.editable);
    if (!edit)
        return FieldKind::Unknown;
    // The multi-line state is what aria-multiline and a text view's nature
    // become on the accessibility bus.
    if (element.multi_line || line_break)
        return FieldKind::TextArea;
    return FieldKind::TextField;
}

bool is_browser_executable(std::string_view executable)
{
    static constexpr std::array<std::string_view, 6> browsers { "chrome", "chromium", "msedge", "firefox", "firefox-bin", "firefox-esr" };
    std::string name = text::ascii_lower(text::trim_white_space_lossy(executable));
    for (auto browser : browsers)
        if (name == browser)
            return true;
    return false;
}

std::optional<std::string> url_host_of_address(std::string_view address)
{
    std::string url = text::trim_white_space_lossy(address);
    std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || !is_ascii_alpha(url[0]))
        return std::nullopt;
    for (std::size_t i = 1; i < colon; ++i) {
        char c = url[i];
        if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    }
    std::string scheme = text::ascii_lower(std::string_view(url).substr(0, colon));
    if (scheme != "http" && scheme != "https")
        return std::nullopt;
    // Special schemes ignore any run of slashes before the authority.
    std::size_t start = colon + 1;
    while (start < url.size() && (url[start] == '/' || url[start] == '\\'))
        ++start;
    std::size_t end = url.find_first_of("/\\?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (std::size_t at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);
    std::string host;
    std::string port;
    if (!authority.empty() && authority[0] == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string::npos)
            return std::nullopt;
        host = authority.substr(0, close + 1);
        std::string rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':')
                return std::nullopt;
            port = rest.substr(1);
        }
    } else {
        std::size_t port_colon = authority.find(':');
        host = authority.substr(0, port_colon);
        if (port_colon != std::string::npos)
            port = authority.substr(port_colon + 1);
    }
    for (char c : port)
        if (!is_ascii_digit(c))
            return std::nullopt;
    if (!port.empty() && (port.size() > 5 || std::stoul(port) > 65535))
        return std::nullopt;
    if (host.empty())
        return std::nullopt;
    if (host[0] == '[') {
        for (char c : std::string_view(host).substr(1, host.size() - 2))
            if (!is_ascii_digit(c) && !(c >= 'a' && c <= 'f') && !(c >= 'A' && c <= 'F') && c != ':' && c != '.')
                return std::nullopt;
    } else {
        // Forbidden host code points of the URL Standard.
        for (char c : host)
            if (static_cast<unsigned char>(c) <= 0x20 || std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos)
                return std::nullopt;
    }
    while (!host.empty() && host.back() == '.')
        host.pop_back();
    if (host.empty())
        return std::nullopt;
    return text::ascii_lower(host);
}

std::optional<std::string> page_address(platform::FieldAccess& fields, platform::ElementDescription const& focused)
{
    std::vector<platform::ElementDescription> chain { focused };
    auto ancestors = fields.ancestors(focused.id, host_walk_limit - 1);
    chain.insert(chain.end(), ancestors.begin(), ancestors.end());
    std::optional<std::string> candidate;
    for (auto const& element : chain) {
        if (element.role != platform::ElementRole::Document)
            continue;
        if (auto address = fields.document_address(element.id); address && !text::is_blank(*address))
            candidate = *address;
    }
    return candidate;
}

FieldContext field_context_of_snapshot(FocusedFieldSnapshot const& snapshot, std::optional<std::string> const& address)
{
    FieldContext context;
    if (snapshot.is_password) {
        context.is_secure = true;
        context.kind = FieldKind::Secure;
        return context;
    }
    FieldText const& field = snapshot.text;
    bool line_break = has_line_break(field.before) || has_line_break(field.after) || (field.selection && has_line_break(*field.selection));
    context.kind = field_kind_of(snapshot.description, line_break);
    if (address)
        context.url_host = url_host_of_address(*address);
    context.prefix = text::last_code_points(field.before, context_text_limit);
    context.suffix = text::first_code_points(field.after, context_text_limit);
    if (field.selection && !text::is_blank(*field.selection))
        context.selection = text::first_code_points(*field.selection, context_text_limit);
    return context;
}

std::optional<FieldContext> capture_field_context(platform::Desktop& desktop)
{
    auto snapshot = read_focused_field(desktop);
    if (!snapshot)
        return std::nullopt;
    std::optional<std::string> address;
    if (!snapshot->is_password) {
        auto executable = process_executable_name(*desktop.windows, desktop.windows->window_process_id(snapshot->window));
        if (executable && is_browser_executable(*executable))
            address = page_address(*desktop.fields, snapshot->description);
    }
    return field_context_of_snapshot(*snapshot, address);
}

}
