#include "platform/linux/atspi_queries.h"

#include "platform/linux/process_ancestry.h"
#include "text/utf16.h"
#include "text/utf8.h"

#include <algorithm>
#include <array>

namespace tovrelin::platform::linux_atspi {

namespace {

using linux_glib::GVariantPtr;

// The protocol's names and numbers we use.
constexpr char const* registry_name = "org.a11y.atspi.Registry";
constexpr char const* root_path = "/org/a11y/atspi/accessible/root";
constexpr char const* null_path = "/org/a11y/atspi/null";
constexpr char const* accessible_interface = "org.a11y.atspi.Accessible";
constexpr char const* text_interface = "org.a11y.atspi.Text";
constexpr char const* editable_text_interface = "org.a11y.atspi.EditableText";
constexpr char const* document_interface = "org.a11y.atspi.Document";
constexpr char const* collection_interface = "org.a11y.atspi.Collection";

enum State : unsigned {
    state_active = 1,
    state_defunct = 6,
    state_editable = 7,
    state_focused = 12,
    state_multi_line = 17,
    state_single_line = 26,
    state_read_only = 43,
};

enum Role : std::uint32_t {
    role_desktop_frame = 14,
    role_dialog = 16,
    role_frame = 23,
    role_password_text = 40,
    role_spin_button = 52,
    role_text = 61,
    role_window = 69,
    role_paragraph = 73,
    role_entry = 79,
    role_document_frame = 82,
    role_section = 85,
    role_document_spreadsheet = 92,
    role_document_presentation = 93,
    role_document_text = 94,
    role_document_web = 95,
    role_document_email = 96,
};

constexpr gint32 match_all = 1;
constexpr guint32 sort_canonical = 1;
// A walk of a tree whose application offers no search visits at most this
// many elements.
constexpr int walk_limit = 600;

struct States {
    std::uint64_t bits = 0;
    bool has(unsigned state) const { return (bits >> state) & 1u; }
};

// GTK 3 gives entries and text views the same role; the line states tell
// them apart.
ElementRole role_of(std::uint32_t role, bool single_line)
{
    switch (role) {
    case role_entry:
    case role_password_text:
    case role_spin_button:
        return ElementRole::Entry;
    case role_text:
        return single_line ? ElementRole::Entry : ElementRole::TextView;
    case role_document_web:
    case role_document_frame:
    case role_document_text:
    case role_document_email:
    case role_document_spreadsheet:
    case role_document_presentation:
        return ElementRole::Document;
    case role_section:
    case role_paragraph:
        return ElementRole::Section;
    default:
        return ElementRole::Other;
    }
}

std::vector<ElementId> references_of(GVariant* reply)
{
    std::vector<ElementId> list;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(a(so))", &iter);
    gchar const* name = nullptr;
    gchar const* path = nullptr;
    while (g_variant_iter_next(iter, "(&s&o)", &name, &path)) {
        if (std::string_view(path) != null_path)
            list.push_back({ name, path });
    }
    g_variant_iter_free(iter);
    return list;
}

std::optional<States> read_states(AtspiBus& bus, CallBudget& budget, ElementId const& id)
{
    CallAnswer answer = bus.call(budget, id.bus_name, id.object_path, accessible_interface, "GetState", nullptr, "(au)");
    if (!answer)
        return std::nullopt;
    GVariantIter* iter = nullptr;
    g_variant_get(answer.value.get(), "(au)", &iter);
    States states;
    guint32 word = 0;
    for (unsigned index = 0; index < 2 && g_variant_iter_next(iter, "u", &word); ++index)
        states.bits |= static_cast<std::uint64_t>(word) << (32 * index);
    g_variant_iter_free(iter);
    return states;
}

std::optional<std::uint32_t> read_role(AtspiBus& bus, CallBudget& budget, ElementId const& id)
{
    CallAnswer answer = bus.call(budget, id.bus_name, id.object_path, accessible_interface, "GetRole", nullptr, "(u)");
    if (!answer)
        return std::nullopt;
    guint32 role = 0;
    g_variant_get(answer.value.get(), "(u)", &role);
    return role;
}

std::vector<std::string> read_interfaces(AtspiBus& bus, CallBudget& budget, ElementId const& id)
{
    std::vector<std::string> names;
    CallAnswer answer = bus.call(budget, id.bus_name, id.object_path, accessible_interface, "GetInterfaces", nullptr, "(as)");
    if (!answer)
        return names;
    GVariantIter* iter = nullptr;
    g_variant_get(answer.value.get(), "(as)", &iter);
    gchar const* name = nullptr;
    while (g_variant_iter_next(iter, "&s", &name))
        names.emplace_back(name);
    g_variant_iter_free(iter);
    return names;
}

bool contains(std::vector<std::string> const& names, char const* wanted)
{
    for (auto const& name : names)
        if (name == wanted)
            return true;
    return false;
}

std::optional<std::vector<ElementId>> read_children(AtspiBus& bus, CallBudget& budget, ElementId const& id)
{
    CallAnswer answer = bus.call(budget, id.bus_name, id.object_path, accessible_interface, "GetChildren", nullptr, "(a(so))");
    if (!answer)
        return std::nullopt;
    return references_of(answer.value.get());
}

// The whole text, sanitised; nothing when the element offers none.
std::optional<std::string> whole_text(AtspiBus& bus, CallBudget& budget, ElementId const& id)
{
    CallAnswer answer = bus.call(budget, id.bus_name, id.object_path, text_interface, "GetText", g_variant_new("(ii)", 0, -1), "(s)");
    if (!answer)
        return std::nullopt;
    gchar const* content = nullptr;
    g_variant_get(answer.value.get(), "(&s)", &content);
    return text::code_points_to_utf8(text::utf8_to_code_points(content ? content : ""));
}

std::optional<gint32> int_answer(CallAnswer const& answer, char const* format)
{
    if (!answer)
        return std::nullopt;
    gint32 value = 0;
    g_variant_get(answer.value.get(), format, &value);
    return value;
}

bool bool_answer(CallAnswer const& answer)
{
    if (!answer)
        return false;
    gboolean value = FALSE;
    g_variant_get(answer.value.get(), "(b)", &value);
    return value;
}

}

std::optional<std::uint32_t> Session::process_of(CallBudget& budget, std::string const& bus_name)
{
    if (auto known = m_processes.find(bus_name); known != m_processes.end())
        return known->second;
    CallAnswer answer = m_bus.call(budget, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixProcessID",
        g_variant_new("(s)", bus_name.c_str()), "(u)");
    if (!answer)
        return std::nullopt;
    guint32 pid = 0;
    g_variant_get(answer.value.get(), "(u)", &pid);
    // Unique names are never given twice on one bus; the map only grows
    // with the applications started, and is cleared now and then.
    if (m_processes.size() > 512)
        m_processes.clear();
    m_processes.emplace(bus_name, pid);
    return pid;
}

void Session::focus_changed(std::string const& bus_name, std::string const& path, bool focused)
{
    if (focused) {
        m_reported[bus_name] = { path, ++m_reports };
        return;
    }
    if (auto it = m_reported.find(bus_name); it != m_reported.end() && it->second.path == path)
        m_reported.erase(it);
    // Names of ended applications leave with their next report or the
    // next clearing; the map holds one entry per live application.
    if (m_reported.size() > 256)
        m_reported.clear();
}

bool Session::belongs_to(CallBudget& budget, std::string const& bus_name, std::uint32_t process_id, bool& helper)
{
    auto pid = process_of(budget, bus_name);
    if (!pid)
        return false;
    helper = *pid != process_id;
    return !helper || linux_proc::descends_from(*pid, process_id);
}

// The focus the application (or its helper processes) last reported, when
// it still holds it: a few calls, whatever the size of its tree. Among
// several (a browser's window and the page inside it), one that shows text
// wins, then the latest.
std::optional<ElementId> Session::reported_focus(CallBudget& budget, std::uint32_t process_id, bool& with_text)
{
    with_text = false;
    std::vector<std::pair<std::uint64_t, ElementId>> candidates;
    for (auto const& [bus_name, focus] : m_reported) {
        bool helper = false;
        if (belongs_to(budget, bus_name, process_id, helper))
            candidates.push_back({ focus.order, { bus_name, focus.path } });
    }
    std::sort(candidates.begin(), candidates.end(), [](auto const& a, auto const& b) { return a.first > b.first; });
    std::optional<ElementId> without_text;
    for (auto const& [order, id] : candidates) {
        auto states = read_states(m_bus, budget, id);
        if (!states || !states->has(state_focused) || states->has(state_defunct))
            continue;
        if (offers_text(budget, id)) {
            with_text = true;
            return id;
        }
        if (!without_text)
            without_text = id;
    }
    return without_text;
}

FocusReading Session::focused_element(CallBudget& budget, std::uint32_t process_id)
{
    bool with_text = false;
    std::optional<ElementId> found = reported_focus(budget, process_id, with_text);
    bool accessible = true;
    // A report of a container (a window that took the focus back) is
    // checked by a search for a field inside it.
    if (!with_text && !budget.ran_out()) {
        if (auto searched = searched_focus(budget, process_id, accessible)) {
            found = searched;
            // Taken for a report: the next reading checks it in a few calls
            // instead of searching again, until it loses the focus.
            m_reported[searched->bus_name] = { searched->object_path, ++m_reports };
        }
    }
    if (!found) {
        if (budget.ran_out())
            return { FocusAnswer::NoAnswer, std::nullopt };
        return { accessible ? FocusAnswer::NoneFocused : FocusAnswer::NotAccessible, std::nullopt };
    }
    auto description = describe(budget, *found);
    if (!description)
        return { budget.ran_out() ? FocusAnswer::NoAnswer : FocusAnswer::NoneFocused, std::nullopt };
    return { FocusAnswer::Found, std::move(description) };
}

// Without a report (the focus moved before we listened): a search of the
// application's connections, and of its helper processes' (which the
// registry does not list when they are embedded in the application's tree).
std::optional<ElementId> Session::searched_focus(CallBudget& budget, std::uint32_t process_id, bool& accessible)
{
    std::vector<std::string> own;
    std::vector<std::string> helpers;
    for (auto const& name : m_bus.names(budget)) {
        bool helper = false;
        if (belongs_to(budget, name, process_id, helper))
            (helper ? helpers : own).push_back(name);
    }
    accessible = !own.empty() || !helpers.empty() || budget.ran_out();
    std::optional<ElementId> found;
    for (auto const& application : own)
        if ((found = deepest_focused(budget, application)))
            break;
    // Multi-process toolkits show their content from helper processes
    // (WebKit's web process): when the application's own focus holds no
    // text, the helper's focused element is the field.
    if (!found || !offers_text(budget, *found)) {
        for (auto const& application : helpers)
            if (auto inner = deepest_focused(budget, application)) {
                found = inner;
                break;
            }
    }
    return found;
}

// The deepest focused element under the application's active windows: only
// an active window holds the focus, and a helper process's content (no
// window of its own) is searched whole. Containers on the way can be
// focused too, so the deepest focused element wins.
std::optional<ElementId> Session::deepest_focused(CallBudget& budget, std::string const& bus_name)
{
    auto windows = read_children(m_bus, budget, { bus_name, root_path });
    if (!windows)
        return std::nullopt;
    for (auto const& window : *windows) {
        auto states = read_states(m_bus, budget, window);
        if (!states || states->has(state_defunct))
            continue;
        auto role = read_role(m_bus, budget, window);
        bool const top_level = role && (*role == role_frame || *role == role_window || *role == role_dialog);
        if (top_level && !states->has(state_active))
            continue;
        bool supported = false;
        if (auto found = focused_by_collection(budget, window, supported))
            return found;
        // An active window always holds a focused element: none found means
        // it lies in content embedded from another process, which the
        // application's own search does not enter.
        if (!budget.ran_out()) {
            if (auto found = focused_by_walk(budget, window))
                return found;
        }
        // A helper's content that holds the focus itself.
        if (!top_level && states->has(state_focused))
            return window;
    }
    return std::nullopt;
}

// One search inside the application: the focused elements under the window
// in tree order, the deepest last. `supported` is false when the
// application offers no such search.
std::optional<ElementId> Session::focused_by_collection(CallBudget& budget, ElementId const& window, bool& supported)
{
    GVariantBuilder states;
    g_variant_builder_init(&states, G_VARIANT_TYPE("ai"));
    g_variant_builder_add(&states, "i", static_cast<gint32>(1u << state_focused));
    g_variant_builder_add(&states, "i", 0);
    GVariant* rule = g_variant_new("(aiia{ss}iaiiasib)", &states, match_all, nullptr, match_all, nullptr, match_all, nullptr, match_all, FALSE);
    CallAnswer answer = m_bus.call(budget, window.bus_name, window.object_path, collection_interface, "GetMatches",
        g_variant_new("(@(aiia{ss}iaiiasib)uib)", rule, sort_canonical, 0, TRUE), "(a(so))");
    supported = static_cast<bool>(answer) || answer.failure == CallFailure::NoAnswer;
    if (!answer)
        return std::nullopt;
    auto matches = references_of(answer.value.get());
    // The last in tree order is the deepest of a chain of focused
    // containers.
    std::vector<ElementId> deepest_first;
    for (auto it = matches.rbegin(); it != matches.rend(); ++it)
        if (!(*it == window))
            deepest_first.push_back(*it);
    return with_text_first(budget, deepest_first);
}

// For applications without a search: a walk of the window's tree, two
// calls per element, bounded by the budget and a count of elements. Not
// pruned by visibility: web content's ancestors report not showing.
std::optional<ElementId> Session::focused_by_walk(CallBudget& budget, ElementId const& window)
{
    std::vector<std::pair<int, ElementId>> focused;
    int visited = 0;
    std::vector<std::pair<ElementId, int>> pending { { window, 0 } };
    while (!pending.empty() && visited < walk_limit && !budget.ran_out()) {
        auto [node, depth] = std::move(pending.back());
        pending.pop_back();
        ++visited;
        auto states = read_states(m_bus, budget, node);
        if (!states || states->has(state_defunct))
            continue;
        if (states->has(state_focused) && !(node == window))
            focused.emplace_back(depth, node);
        auto children = read_children(m_bus, budget, node);
        if (!children)
            continue;
        // A socket lists no children but counts the plug of the process it
        // embeds, reached by its index.
        if (children->empty()) {
            auto count = int_answer(m_bus.property(budget, node.bus_name, node.object_path, accessible_interface, "ChildCount"), "i");
            for (gint32 i = 0; count && i < std::min(*count, 8); ++i) {
                CallAnswer child = m_bus.call(budget, node.bus_name, node.object_path, accessible_interface, "GetChildAtIndex", g_variant_new("(i)", i), "((so))");
                if (!child)
                    break;
                gchar const* name = nullptr;
                gchar const* path = nullptr;
                g_variant_get(child.value.get(), "((&s&o))", &name, &path);
                if (std::string_view(path) != null_path)
                    children->push_back({ name, path });
            }
        }
        for (auto it = children->rbegin(); it != children->rend(); ++it)
            pending.emplace_back(std::move(*it), depth + 1);
    }
    std::stable_sort(focused.begin(), focused.end(), [](auto const& a, auto const& b) { return a.first > b.first; });
    std::vector<ElementId> deepest_first;
    deepest_first.reserve(focused.size());
    for (auto& [depth, id] : focused)
        deepest_first.push_back(std::move(id));
    return with_text_first(budget, deepest_first);
}

// Of focused elements, deepest first: the deepest that shows text (a Qt
// text editor marks its viewport focused too), else the deepest.
std::optional<ElementId> Session::with_text_first(CallBudget& budget, std::vector<ElementId> const& deepest_first)
{
    for (std::size_t i = 0; i < deepest_first.size() && i < 4; ++i)
        if (offers_text(budget, deepest_first[i]))
            return deepest_first[i];
    if (deepest_first.empty())
        return std::nullopt;
    return deepest_first.front();
}

bool Session::offers_text(CallBudget& budget, ElementId const& id) { return contains(read_interfaces(m_bus, budget, id), text_interface); }

std::optional<ElementDescription> Session::describe(CallBudget& budget, ElementId const& id)
{
    auto role = read_role(m_bus, budget, id);
    if (!role)
        return std::nullopt;
    ElementDescription description;
    description.id = id;
    auto states = read_states(m_bus, budget, id).value_or(States {});
    description.role = role_of(*role, states.has(state_single_line));
    description.password = *role == role_password_text;
    description.editable = states.has(state_editable) && !states.has(state_read_only);
    description.multi_line = states.has(state_multi_line);
    description.focused = states.has(state_focused);
    auto interfaces = read_interfaces(m_bus, budget, id);
    description.has_text = contains(interfaces, text_interface);
    description.has_editable_text = contains(interfaces, editable_text_interface);
    if (CallAnswer attributes = m_bus.call(budget, id.bus_name, id.object_path, accessible_interface, "GetAttributes", nullptr, "(a{ss})")) {
        GVariantIter* iter = nullptr;
        g_variant_get(attributes.value.get(), "(a{ss})", &iter);
        gchar const* name = nullptr;
        gchar const* value = nullptr;
        while (g_variant_iter_next(iter, "{&s&s}", &name, &value))
            description.attributes.emplace_back(name, value);
        g_variant_iter_free(iter);
    }
    description.process_id = process_of(budget, id.bus_name).value_or(0);
    return description;
}

std::optional<FieldTextReading> Session::read_text(CallBudget& budget, ElementId const& id)
{
    auto content = whole_text(m_bus, budget, id);
    if (!content)
        return std::nullopt;
    FieldTextReading reading;
    reading.text = std::move(*content);
    std::size_t const length = text::utf8_to_utf16(reading.text).size();
    auto caret = int_answer(m_bus.property(budget, id.bus_name, id.object_path, text_interface, "CaretOffset"), "i");
    // No caret known counts as the end of the text.
    reading.caret = !caret || *caret < 0 ? length : text::utf16_offset_of_code_point(reading.text, static_cast<std::size_t>(*caret));
    auto selections = int_answer(m_bus.call(budget, id.bus_name, id.object_path, text_interface, "GetNSelections", nullptr, "(i)"), "(i)");
    if (selections && *selections > 0) {
        CallAnswer range = m_bus.call(budget, id.bus_name, id.object_path, text_interface, "GetSelection", g_variant_new("(i)", 0), "(ii)");
        if (range) {
            gint32 start = 0;
            gint32 end = 0;
            g_variant_get(range.value.get(), "(ii)", &start, &end);
            if (end > start && start >= 0)
                reading.selection = std::make_pair(text::utf16_offset_of_code_point(reading.text, static_cast<std::size_t>(start)),
                    text::utf16_offset_of_code_point(reading.text, static_cast<std::size_t>(end)));
        }
    }
    return reading;
}

Result<void> Session::select_range(CallBudget& budget, ElementId const& id, std::size_t start, std::size_t end)
{
    auto current = whole_text(m_bus, budget, id);
    if (!current)
        return unknown_error("Le texte du champ est illisible.");
    // Offsets go to the toolkit in code points of the text just read.
    auto from = static_cast<gint32>(text::code_point_offset_of_utf16(*current, start));
    auto to = static_cast<gint32>(text::code_point_offset_of_utf16(*current, end));
    auto selections = int_answer(m_bus.call(budget, id.bus_name, id.object_path, text_interface, "GetNSelections", nullptr, "(i)"), "(i)");
    bool done;
    if (from == to) {
        for (gint32 i = selections.value_or(0) - 1; i >= 0; --i)
            (void)m_bus.call(budget, id.bus_name, id.object_path, text_interface, "RemoveSelection", g_variant_new("(i)", i), "(b)");
        done = bool_answer(m_bus.call(budget, id.bus_name, id.object_path, text_interface, "SetCaretOffset", g_variant_new("(i)", from), "(b)"));
    } else if (selections.value_or(0) > 0) {
        done = bool_answer(m_bus.call(budget, id.bus_name, id.object_path, text_interface, "SetSelection", g_variant_new("(iii)", 0, from, to), "(b)"));
    } else {
        done = bool_answer(m_bus.call(budget, id.bus_name, id.object_path, text_interface, "AddSelection", g_variant_new("(ii)", from, to), "(b)"));
    }
    if (!done)
        return unknown_error("La sélection n’a pas pu être placée.");
    return {};
}

Result<void> Session::set_text(CallBudget& budget, ElementId const& id, std::string const& value)
{
    CallAnswer answer = m_bus.call(budget, id.bus_name, id.object_path, editable_text_interface, "SetTextContents", g_variant_new("(s)", value.c_str()), "(b)");
    if (!answer)
        return unknown_error(answer.failure == CallFailure::NoAnswer ? "Le champ ne répond pas." : "Le champ n’accepte pas de texte.");
    if (!bool_answer(answer))
        return unknown_error("Le texte du champ n’a pas pu être remplacé.");
    return {};
}

std::vector<ElementDescription> Session::ancestors(CallBudget& budget, ElementId const& id, std::size_t limit)
{
    std::vector<ElementDescription> chain;
    ElementId current = id;
    while (chain.size() < limit) {
        CallAnswer parent = m_bus.property(budget, current.bus_name, current.object_path, accessible_interface, "Parent");
        if (!parent || !g_variant_is_of_type(parent.value.get(), G_VARIANT_TYPE("(so)")))
            break;
        gchar const* name = nullptr;
        gchar const* path = nullptr;
        g_variant_get(parent.value.get(), "(&s&o)", &name, &path);
        ElementId next { name, path };
        if (next.object_path == null_path || next.bus_name == registry_name)
            break;
        auto role = read_role(m_bus, budget, next);
        if (!role || *role == role_desktop_frame)
            break;
        auto description = describe(budget, next);
        if (!description)
            break;
        chain.push_back(std::move(*description));
        current = std::move(next);
    }
    return chain;
}

std::optional<std::string> Session::document_address(CallBudget& budget, ElementId const& id)
{
    if (!contains(read_interfaces(m_bus, budget, id), document_interface))
        return std::nullopt;
    // Toolkits name the page address differently.
    for (char const* name : { "DocURL", "URI", "URL" }) {
        CallAnswer answer = m_bus.call(budget, id.bus_name, id.object_path, document_interface, "GetAttributeValue", g_variant_new("(s)", name), "(s)");
        if (!answer) {
            if (answer.failure == CallFailure::NoAnswer)
                return std::nullopt;
            continue;
        }
        gchar const* value = nullptr;
        g_variant_get(answer.value.get(), "(&s)", &value);
        if (value && *value)
            return std::string(value);
    }
    return std::nullopt;
}

}
