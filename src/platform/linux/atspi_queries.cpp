#include "platform/linux/atspi_queries.h"

#include "platform/linux/process_ancestry.h"
#include "text/utf16.h"
#include "text/utf8.h"

#include <functional>

namespace tovrelin::platform::linux_atspi {

namespace {

using linux_glib::GObjectPtr;
using ErrorSlot = linux_glib::GErrorSlot;

// A tree search visits at most this many elements.
constexpr int search_limit = 4000;
// Accessible proxies kept to reach elements again by their identity.
constexpr std::size_t known_elements_limit = 128;

ElementId identity_of(AtspiAccessible* accessible)
{
    ElementId id;
    AtspiObject* object = ATSPI_OBJECT(accessible);
    if (object->app && object->app->bus_name)
        id.bus_name = object->app->bus_name;
    if (object->path)
        id.object_path = object->path;
    return id;
}

// GTK 3 gives entries and text views the same role; the line states tell
// them apart.
ElementRole role_of(AtspiRole role, bool single_line)
{
    switch (role) {
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_SPIN_BUTTON:
        return ElementRole::Entry;
    case ATSPI_ROLE_TEXT:
        return single_line ? ElementRole::Entry : ElementRole::TextView;
    case ATSPI_ROLE_DOCUMENT_WEB:
    case ATSPI_ROLE_DOCUMENT_FRAME:
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_DOCUMENT_EMAIL:
    case ATSPI_ROLE_DOCUMENT_SPREADSHEET:
    case ATSPI_ROLE_DOCUMENT_PRESENTATION:
        return ElementRole::Document;
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_PARAGRAPH:
        return ElementRole::Section;
    default:
        return ElementRole::Other;
    }
}

bool has_state(AtspiStateSet* states, AtspiStateType state) { return states && atspi_state_set_contains(states, state); }

}

Session::Session(AtspiUse&)
    : m_desktop(atspi_get_desktop(0))
{
}

std::optional<ElementDescription> Session::focused_element(std::uint32_t process_id)
{
    std::vector<Accessible> own;
    std::vector<Accessible> helpers;
    for (auto& application : applications()) {
        ErrorSlot error;
        std::uint32_t pid = atspi_accessible_get_process_id(application.get(), error.out());
        if (error.failed())
            continue;
        if (pid == process_id)
            own.push_back(application);
        else if (linux_proc::descends_from(pid, process_id))
            helpers.push_back(application);
    }
    std::optional<Accessible> found;
    for (auto& application : own)
        if ((found = deepest_focused(application)))
            break;
    // Multi-process toolkits show their content from helper processes
    // (WebKit's web process): when the application's own focus holds no
    // text, the helper's focused element is the field.
    if (!found || !offers_text(found->get())) {
        for (auto& application : helpers)
            if (auto inner = deepest_focused(application)) {
                found = inner;
                break;
            }
    }
    if (!found)
        return std::nullopt;
    return describe_accessible(*found);
}

std::optional<ElementDescription> Session::describe(ElementId const& id)
{
    auto accessible = known(id);
    if (!accessible)
        return std::nullopt;
    return describe_accessible(*accessible);
}

std::optional<FieldTextReading> Session::read_text(ElementId const& id)
{
    auto accessible = known(id);
    if (!accessible)
        return std::nullopt;
    AtspiText* text = atspi_accessible_get_text_iface(accessible->get());
    if (!text)
        return std::nullopt;
    GObjectPtr<AtspiText> text_ref(text);
    ErrorSlot error;
    gchar* content = atspi_text_get_text(text, 0, -1, error.out());
    if (error.failed() || !content) {
        g_free(content);
        return std::nullopt;
    }
    FieldTextReading reading;
    reading.text = text::code_points_to_utf8(text::utf8_to_code_points(content));
    g_free(content);
    std::size_t length = text::utf8_to_utf16(reading.text).size();
    gint caret = atspi_text_get_caret_offset(text, error.out());
    // No caret known counts as the end of the text.
    reading.caret = error.failed() || caret < 0 ? length : text::utf16_offset_of_code_point(reading.text, static_cast<std::size_t>(caret));
    gint selections = atspi_text_get_n_selections(text, error.out());
    if (!error.failed() && selections > 0) {
        AtspiRange* range = atspi_text_get_selection(text, 0, error.out());
        if (!error.failed() && range && range->end_offset > range->start_offset && range->start_offset >= 0) {
            reading.selection = std::make_pair(text::utf16_offset_of_code_point(reading.text, static_cast<std::size_t>(range->start_offset)),
                text::utf16_offset_of_code_point(reading.text, static_cast<std::size_t>(range->end_offset)));
        }
        g_free(range);
    }
    return reading;
}

Result<void> Session::select_range(ElementId const& id, std::size_t start, std::size_t end)
{
    auto accessible = known(id);
    if (!accessible)
        return unknown_error("Le champ n’est plus joignable.");
    AtspiText* text = atspi_accessible_get_text_iface(accessible->get());
    if (!text)
        return unknown_error("Le champ n’offre pas son texte.");
    GObjectPtr<AtspiText> text_ref(text);
    ErrorSlot error;
    gchar* content = atspi_text_get_text(text, 0, -1, error.out());
    if (error.failed() || !content) {
        g_free(content);
        return unknown_error("Le texte du champ est illisible.");
    }
    std::string current(content);
    g_free(content);
    // Offsets go to the toolkit in code points of the text just read.
    auto from = static_cast<gint>(text::code_point_offset_of_utf16(current, start));
    auto to = static_cast<gint>(text::code_point_offset_of_utf16(current, end));
    bool done;
    if (from == to) {
        gint selections = atspi_text_get_n_selections(text, error.out());
        for (gint i = selections - 1; i >= 0; --i)
            atspi_text_remove_selection(text, i, error.out());
        done = atspi_text_set_caret_offset(text, from, error.out()) && !error.failed();
    } else {
        gint selections = atspi_text_get_n_selections(text, error.out());
        if (!error.failed() && selections > 0)
            done = atspi_text_set_selection(text, 0, from, to, error.out());
        else
            done = atspi_text_add_selection(text, from, to, error.out());
        done = done && !error.failed();
    }
    if (!done)
        return unknown_error("La sélection n’a pas pu être placée.");
    return {};
}

Result<void> Session::set_text(ElementId const& id, std::string const& value)
{
    auto accessible = known(id);
    if (!accessible)
        return unknown_error("Le champ n’est plus joignable.");
    AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(accessible->get());
    if (!editable)
        return unknown_error("Le champ n’accepte pas de texte.");
    GObjectPtr<AtspiEditableText> editable_ref(editable);
    ErrorSlot error;
    bool done = atspi_editable_text_set_text_contents(editable, value.c_str(), error.out());
    if (!done || error.failed())
        return unknown_error("Le texte du champ n’a pas pu être remplacé.");
    return {};
}

std::vector<ElementDescription> Session::ancestors(ElementId const& id, std::size_t limit)
{
    std::vector<ElementDescription> chain;
    auto current = known(id);
    if (!current)
        return chain;
    while (chain.size() < limit) {
        ErrorSlot error;
        AtspiAccessible* parent = atspi_accessible_get_parent(current->get(), error.out());
        if (error.failed() || !parent)
            break;
        Accessible parent_ref(parent);
        AtspiRole role = atspi_accessible_get_role(parent, error.out());
        if (error.failed() || role == ATSPI_ROLE_DESKTOP_FRAME)
            break;
        remember(parent_ref);
        chain.push_back(describe_accessible(parent_ref));
        current = parent_ref;
    }
    return chain;
}

std::optional<std::string> Session::document_address(ElementId const& id)
{
    auto accessible = known(id);
    if (!accessible)
        return std::nullopt;
    AtspiDocument* document = atspi_accessible_get_document_iface(accessible->get());
    if (!document)
        return std::nullopt;
    GObjectPtr<AtspiDocument> document_ref(document);
    // Toolkits name the page address differently.
    for (char const* name : { "DocURL", "URI", "URL" }) {
        ErrorSlot error;
        gchar* value = atspi_document_get_document_attribute_value(document, const_cast<gchar*>(name), error.out());
        if (!error.failed() && value && *value) {
            std::string address(value);
            g_free(value);
            return address;
        }
        g_free(value);
    }
    return std::nullopt;
}

std::vector<Accessible> Session::applications()
{
    std::vector<Accessible> list;
    ErrorSlot error;
    gint count = atspi_accessible_get_child_count(m_desktop.get(), error.out());
    for (gint i = 0; !error.failed() && i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(m_desktop.get(), i, error.out());
        if (child)
            list.emplace_back(child);
    }
    return list;
}

bool Session::offers_text(AtspiAccessible* accessible)
{
    AtspiText* text = atspi_accessible_get_text_iface(accessible);
    if (!text)
        return false;
    g_object_unref(text);
    return true;
}

// The deepest focused element under the application's active windows.
// Containers on the way can be focused too, so the search keeps the last
// (deepest) focused element of the walk; not-showing ancestors are not
// pruned, since web content's ancestors report that.
std::optional<Accessible> Session::deepest_focused(Accessible const& application)
{
    // Cached states follow the application's events, which arrive late or
    // not at all: read them afresh.
    atspi_accessible_clear_cache(application.get());
    std::optional<Accessible> best;
    int best_depth = -1;
    int visited = 0;
    std::function<void(Accessible const&, int)> walk = [&](Accessible const& node, int depth) {
        if (visited++ >= search_limit)
            return;
        ErrorSlot error;
        AtspiStateSet* states = atspi_accessible_get_state_set(node.get());
        bool focused = has_state(states, ATSPI_STATE_FOCUSED);
        bool defunct = has_state(states, ATSPI_STATE_DEFUNCT);
        if (states)
            g_object_unref(states);
        if (defunct)
            return;
        if (focused && depth > best_depth) {
            best = node;
            best_depth = depth;
        }
        gint count = atspi_accessible_get_child_count(node.get(), error.out());
        for (gint i = 0; !error.failed() && i < count && visited < search_limit; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(node.get(), i, error.out());
            if (child)
                walk(Accessible(child), depth + 1);
        }
    };
    ErrorSlot error;
    gint windows = atspi_accessible_get_child_count(application.get(), error.out());
    for (gint i = 0; !error.failed() && i < windows; ++i) {
        AtspiAccessible* window = atspi_accessible_get_child_at_index(application.get(), i, error.out());
        if (!window)
            continue;
        Accessible window_ref(window);
        AtspiStateSet* states = atspi_accessible_get_state_set(window);
        bool active = has_state(states, ATSPI_STATE_ACTIVE);
        if (states)
            g_object_unref(states);
        // Only an active window holds the focus; a helper process's
        // content (no window of its own) is searched whole.
        AtspiRole role = atspi_accessible_get_role(window, error.out());
        bool top_level = role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_DIALOG;
        if (active || !top_level)
            walk(window_ref, 0);
    }
    if (best)
        remember(*best);
    return best;
}

ElementDescription Session::describe_accessible(Accessible const& accessible)
{
    ElementDescription description;
    AtspiAccessible* object = accessible.get();
    atspi_accessible_clear_cache(object);
    description.id = identity_of(object);
    ErrorSlot error;
    AtspiRole role = atspi_accessible_get_role(object, error.out());
    bool role_read = !error.failed();
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    description.role = role_read ? role_of(role, has_state(states, ATSPI_STATE_SINGLE_LINE)) : ElementRole::Other;
    description.password = role_read && role == ATSPI_ROLE_PASSWORD_TEXT;
    description.editable = has_state(states, ATSPI_STATE_EDITABLE) && !has_state(states, ATSPI_STATE_READ_ONLY);
    description.multi_line = has_state(states, ATSPI_STATE_MULTI_LINE);
    description.focused = has_state(states, ATSPI_STATE_FOCUSED);
    if (states)
        g_object_unref(states);
    if (AtspiText* text = atspi_accessible_get_text_iface(object)) {
        description.has_text = true;
        g_object_unref(text);
    }
    if (AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(object)) {
        description.has_editable_text = true;
        g_object_unref(editable);
    }
    if (GArray* attributes = atspi_accessible_get_attributes_as_array(object, error.out())) {
        for (guint i = 0; i < attributes->len; ++i) {
            std::string pair = g_array_index(attributes, gchar*, i);
            std::size_t colon = pair.find(':');
            description.attributes.emplace_back(pair.substr(0, colon), colon == std::string::npos ? "" : pair.substr(colon + 1));
            g_free(g_array_index(attributes, gchar*, i));
        }
        g_array_free(attributes, TRUE);
    }
    description.process_id = atspi_accessible_get_process_id(object, error.out());
    return description;
}

void Session::remember(Accessible const& accessible)
{
    ElementId id = identity_of(accessible.get());
    for (auto it = m_known.begin(); it != m_known.end(); ++it)
        if (it->first == id) {
            m_known.erase(it);
            break;
        }
    m_known.emplace_back(id, accessible);
    if (m_known.size() > known_elements_limit)
        m_known.pop_front();
}

std::optional<Accessible> Session::known(ElementId const& id)
{
    for (auto const& [known_id, accessible] : m_known)
        if (known_id == id)
            return accessible;
    return std::nullopt;
}

}
