/*
 * Serves a tray menu over D-Bus as the com.canonical.dbusmenu interface. set_entries copies the
 * caller's entries and flattens them into a map of nodes keyed by integer id, with the root at 0;
 * each node points into that copy and lists its children's ids. Ids come from id_for, which keys
 * them by stable strings so an entry keeps its id across rebuilds. The GDBus vtable sends method
 * calls to handle_call and property reads to property, and both answer from the node map. Clicks
 * reach the on_click callback only after the reply is sent, and LayoutUpdated is emitted only once
 * export_object has registered the object.
 */
#include "platform/linux/dbus_menu.h"

#include <gio/gio.h>

namespace tovrelin::platform::sni {

namespace {

// Parsed once by interface_info and handed to the registration, so these signatures are what GDBus
// matches incoming calls and emitted signals against.
constexpr char const* interface_xml = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
  </interface>
</node>)xml";

constexpr char const* interface_name = "com.canonical.dbusmenu";

GDBusInterfaceInfo* interface_info()
{
    // Static: parsed on the first call and kept for the life of the process; a parse error yields
    // null, and the object's registration then fails in export_object. The XML holds one
    // interface, hence interfaces[0].
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interface_xml, nullptr);
    return node ? node->interfaces[0] : nullptr;
}

// Trampoline for the vtable: user_data is the DbusMenu that export_object registered as `this`.
void on_method_call(GDBusConnection*, char const*, char const*, char const*, char const* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer user_data)
{
    static_cast<DbusMenu*>(user_data)->handle_call(method, parameters, invocation);
}

GVariant* on_get_property(GDBusConnection*, char const*, char const*, char const*, char const* name, GError** error, gpointer user_data)
{
    // property answers a new variant, or null for a name it does not know, which becomes an
    // UNKNOWN_PROPERTY error for the caller.
    GVariant* value = static_cast<DbusMenu*>(user_data)->property(name);
    if (!value)
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return value;
}

// No set_property handler: every property in the XML is read-only.
GDBusInterfaceVTable const vtable { on_method_call, on_get_property, nullptr, { nullptr } };

}

// Each underscore is doubled and every other character is kept as is: "Save_as" becomes
// "Save__as". The reserve is only a lower bound, since each underscore adds one character.
std::string dbus_menu_label(std::string const& label)
{
    std::string out;
    out.reserve(label.size());
    for (char c : label) {
        if (c == '_')
            out += '_';
        out += c;
    }
    return out;
}

// Takes its own reference to the connection, dropped in the destructor. Root node 0 exists from
// the start so GetLayout(0) succeeds before any entries are set.
DbusMenu::DbusMenu(GDBusConnection* connection, std::string object_path, std::function<void(std::string const& id)> on_click)
    : m_connection(G_DBUS_CONNECTION(g_object_ref(connection)))
    , m_path(std::move(object_path))
    , m_on_click(std::move(on_click))
{
    m_nodes[0] = Node { 0, nullptr, {} };
}

// Unregisters first, because the registration keeps `this` as its user_data and calls could
// otherwise still reach a destroyed object.
DbusMenu::~DbusMenu()
{
    if (m_registration)
        g_dbus_connection_unregister_object(m_connection, m_registration);
    g_object_unref(m_connection);
}

// Registers `this` as user_data with no free function, so the object must outlive the
// registration, which the destructor ends. On failure, error gets the GError text prefixed with
// the call's name.
bool DbusMenu::export_object(std::string& error)
{
    GError* failure = nullptr;
    m_registration = g_dbus_connection_register_object(m_connection, m_path.c_str(), interface_info(), &vtable, this, nullptr, &failure);
    if (!m_registration) {
        error = std::string("g_dbus_connection_register_object: ") + (failure ? failure->message : "failed");
        if (failure)
            g_error_free(failure);
        return false;
    }
    return true;
}

// emplace inserts only a key not yet present, so a new key takes m_next_id and a known key keeps
// its old id. Example: "item:open" gets 1, "item:quit" gets 2, and a later "item:open" returns 1
// again without using up 3. Ids are never reused, and m_ids keeps every key ever seen.
int DbusMenu::id_for(std::string const& key)
{
    auto [it, added] = m_ids.emplace(key, m_next_id);
    if (added)
        ++m_next_id;
    return it->second;
}

void DbusMenu::set_entries(std::vector<TrayMenuEntry> const& entries)
{
    // Nodes hold pointers into this copy and its nested children vectors, so it is replaced only
    // here, together with the nodes that point into it.
    m_entries = entries;
    // Ids of entries that are gone no longer resolve: events on them land in EventGroup's error
    // list, and GetLayout on them is refused.
    m_nodes.clear();
    m_nodes[0] = Node { 0, nullptr, {} };
    // Keys: an item by its id, a separator or submenu by its place among
    // its kind under its parent, so that equal menus get equal ids.
    auto add = [&](auto& self, std::vector<TrayMenuEntry> const& level, int parent, std::string const& parent_key) -> void {
        // Separators are numbered per level, so the second separator inside top-level submenu
        // "More" is keyed "/submenu:More/separator:1". Items are keyed by their id alone, whatever
        // their parent.
        int separators = 0;
        for (TrayMenuEntry const& entry : level) {
            std::string key;
            if (entry.kind == TrayEntryKind::Separator)
                key = parent_key + "/separator:" + std::to_string(separators++);
            else if (entry.kind == TrayEntryKind::Submenu)
                key = parent_key + "/submenu:" + entry.label;
            else
                key = "item:" + entry.id;
            int const id = id_for(key);
            // entry refers into m_entries, because `level` is always m_entries or a children
            // vector inside it.
            m_nodes[id] = Node { id, &entry, {} };
            m_nodes[parent].children.push_back(id);
            if (entry.kind == TrayEntryKind::Submenu)
                self(self, entry.children, id, key);
        }
    };
    add(add, m_entries, 0, "");
    // The revision starts at 1, so the first rebuild announces 2. Parent 0 in LayoutUpdated tells
    // the host to fetch the whole tree again.
    ++m_revision;
    if (m_registration)
        g_dbus_connection_emit_signal(m_connection, nullptr, m_path.c_str(), interface_name, "LayoutUpdated", g_variant_new("(ui)", m_revision, 0), nullptr);
}

// The root carries only children-display, and a separator only its type. Every other entry gets
// its label, enabled state and visibility, plus toggle properties when it is a Check and
// children-display when it is a Submenu. The result is floating, for the caller's container to
// take.
GVariant* DbusMenu::node_properties(Node const& node)
{
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    TrayMenuEntry const* entry = node.entry;
    if (!entry) {
        g_variant_builder_add(&properties, "{sv}", "children-display", g_variant_new_string("submenu"));
        return g_variant_builder_end(&properties);
    }
    if (entry->kind == TrayEntryKind::Separator) {
        g_variant_builder_add(&properties, "{sv}", "type", g_variant_new_string("separator"));
        return g_variant_builder_end(&properties);
    }
    g_variant_builder_add(&properties, "{sv}", "label", g_variant_new_string(dbus_menu_label(entry->label).c_str()));
    g_variant_builder_add(&properties, "{sv}", "enabled", g_variant_new_boolean(entry->enabled));
    g_variant_builder_add(&properties, "{sv}", "visible", g_variant_new_boolean(TRUE));
    if (entry->kind == TrayEntryKind::Check) {
        g_variant_builder_add(&properties, "{sv}", "toggle-type", g_variant_new_string("checkmark"));
        // toggle-state is 1 when checked and 0 otherwise.
        g_variant_builder_add(&properties, "{sv}", "toggle-state", g_variant_new_int32(entry->checked ? 1 : 0));
    }
    if (entry->kind == TrayEntryKind::Submenu)
        g_variant_builder_add(&properties, "{sv}", "children-display", g_variant_new_string("submenu"));
    return g_variant_builder_end(&properties);
}

// A depth of -1 or any other negative value means no limit, and 0 gives the node with an empty
// children array. Example: layout_of(0, 1) returns the root with its direct children, each with no
// children of its own. at() throws on an unknown id, so callers check the id first; children
// always exist because set_entries inserts them.
GVariant* DbusMenu::layout_of(int id, int depth)
{
    Node const& node = m_nodes.at(id);
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (depth != 0) {
        for (int child : node.children)
            g_variant_builder_add(&children, "v", layout_of(child, depth < 0 ? -1 : depth - 1));
    }
    // The floating properties dict is taken by @a{sv}, and passing the builder for av ends it.
    return g_variant_new("(i@a{sv}av)", id, node_properties(node), &children);
}

void DbusMenu::handle_call(char const* method, GVariant* parameters, GDBusMethodInvocation* invocation)
{
    std::string const name(method);
    if (name == "GetLayout") {
        gint32 parent = 0;
        gint32 depth = -1;
        // The nullptr skips propertyNames: every reply carries every property, whatever names are
        // asked for.
        g_variant_get(parameters, "(ii^a&s)", &parent, &depth, nullptr);
        // Checked here because layout_of's at() would throw on an id that is not present.
        if (!m_nodes.contains(parent)) {
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no menu entry %d", parent);
            return;
        }
        // The revision lets the host match this layout against the LayoutUpdated signals it has
        // seen.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", m_revision, layout_of(parent, depth)));
        return;
    }
    if (name == "GetGroupProperties") {
        GVariantIter* ids = nullptr;
        g_variant_get(parameters, "(aias)", &ids, nullptr);
        GVariantBuilder out;
        g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
        gint32 id = 0;
        // Ids not in the map are left out of the reply without an error.
        while (g_variant_iter_next(ids, "i", &id)) {
            auto found = m_nodes.find(id);
            if (found != m_nodes.end())
                g_variant_builder_add(&out, "(i@a{sv})", id, node_properties(found->second));
        }
        g_variant_iter_free(ids);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
        return;
    }
    if (name == "GetProperty") {
        gint32 id = 0;
        char const* property = nullptr;
        // The &s form borrows the string from parameters, which stay alive while the invocation is
        // handled.
        g_variant_get(parameters, "(i&s)", &id, &property);
        auto found = m_nodes.find(id);
        GVariant* value = nullptr;
        if (found != m_nodes.end()) {
            GVariant* all = node_properties(found->second);
            // ref_sink takes the floating dict so it can be released after the lookup.
            // lookup_value hands back a reference of its own, which is released after
            // g_variant_new takes its own reference.
            g_variant_ref_sink(all);
            value = g_variant_lookup_value(all, property, nullptr);
            g_variant_unref(all);
        }
        if (!value) {
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no property %s of entry %d", property, id);
            return;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
        g_variant_unref(value);
        return;
    }
    // Both methods reduce to (id, eventId) pairs. Unknown ids go into the error list, which only
    // EventGroup returns. A "clicked" event on an enabled Item or Check records that entry's id.
    if (name == "Event" || name == "EventGroup") {
        std::vector<std::pair<int, std::string>> events;
        GVariantBuilder errors;
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        if (name == "Event") {
            gint32 id = 0;
            char const* event = nullptr;
            // The event's data and timestamp are skipped.
            g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
            events.emplace_back(id, event);
        } else {
            GVariantIter* group = nullptr;
            g_variant_get(parameters, "(a(isvu))", &group);
            gint32 id = 0;
            char const* event = nullptr;
            while (g_variant_iter_next(group, "(i&svu)", &id, &event, nullptr, nullptr))
                events.emplace_back(id, event);
            g_variant_iter_free(group);
        }
        // Answer first: the click may rebuild the menu or end the program.
        std::vector<std::string> clicked;
        for (auto const& [id, event] : events) {
            auto found = m_nodes.find(id);
            if (found == m_nodes.end()) {
                g_variant_builder_add(&errors, "i", id);
                continue;
            }
            TrayMenuEntry const* entry = found->second.entry;
            // The root (null entry), separators, submenus and disabled entries ignore clicks, and
            // events other than "clicked" are ignored on every entry.
            bool const clickable = entry && (entry->kind == TrayEntryKind::Item || entry->kind == TrayEntryKind::Check) && entry->enabled;
            if (event == "clicked" && clickable)
                clicked.push_back(entry->id);
        }
        // Event has no out arguments, so the reply is empty.
        if (name == "Event")
            g_dbus_method_invocation_return_value(invocation, nullptr);
        else
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
        // Only EventGroup's reply consumed the builder; for Event it is still open and must be
        // cleared.
        if (name == "Event")
            g_variant_builder_clear(&errors);
        // Runs in the order the events came. The ids are strings copied out of the entries,
        // because a callback that calls set_entries replaces m_entries and leaves `entry`
        // dangling.
        for (std::string const& id : clicked)
            m_on_click(id);
        return;
    }
    if (name == "AboutToShow") {
        // False: the layout changes only through set_entries, which announces each change itself.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
        return;
    }
    if (name == "AboutToShowGroup") {
        // Both lists are empty: no entry needs an update and no id is reported as an error.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0), g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
        return;
    }
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s", method);
}

// Each value is a new floating variant for GDBus to take; null tells on_get_property the name is
// unknown.
GVariant* DbusMenu::property(char const* name)
{
    std::string const n(name);
    if (n == "Version")
        return g_variant_new_uint32(3);
    if (n == "TextDirection")
        return g_variant_new_string("ltr");
    if (n == "Status")
        return g_variant_new_string("normal");
    if (n == "IconThemePath")
        return g_variant_new_strv(nullptr, 0);
    return nullptr;
}

}
