// The tray icon as a StatusNotifierItem with its menu over com.canonical.dbusmenu.
// The item registers with the desktop's org.kde.StatusNotifierWatcher each
// time a watcher appears, so an icon built before the tray is shown once
// one runs.
#include "platform/linux/dbus_menu.h"
#include "platform/tray_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <memory>

namespace tovrelin::platform {

namespace {

constexpr char const* item_path = "/StatusNotifierItem";
constexpr char const* menu_path = "/MenuBar";
constexpr char const* item_interface = "org.kde.StatusNotifierItem";
constexpr char const* watcher_name = "org.kde.StatusNotifierWatcher";

// Introspection data for the item object. item_info uses its first interface, and on_method and
// on_property answer the methods and properties it lists.
constexpr char const* item_xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* item_info()
{
    // Parsed once; if parsing fails, item_info returns null on every call.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(item_xml, nullptr);
    return node ? node->interfaces[0] : nullptr;
}

// One image as the item protocol carries it: width, height and ARGB32
// pixels in network byte order.
struct Pixmap {
    int width = 0;
    int height = 0;
    // Four bytes per pixel in A, R, G, B order, row after row with no padding. A 22 by 22 image
    // takes 1936 bytes.
    std::vector<std::uint8_t> argb;
};

// Reads each row at its rowstride, since pixbuf rows may be padded. With no alpha channel every
// pixel gets alpha 0xff.
Pixmap pixmap_of(GdkPixbuf* pixbuf)
{
    Pixmap out;
    out.width = gdk_pixbuf_get_width(pixbuf);
    out.height = gdk_pixbuf_get_height(pixbuf);
    int const channels = gdk_pixbuf_get_n_channels(pixbuf);
    int const stride = gdk_pixbuf_get_rowstride(pixbuf);
    bool const alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    guchar const* pixels = gdk_pixbuf_read_pixels(pixbuf);
    out.argb.reserve(static_cast<std::size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y) {
        guchar const* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < out.width; ++x) {
            guchar const* p = row + x * channels;
            // Pixbuf bytes run R, G, B and then A if present; the protocol wants A first, so an
            // RGBA pixel 10,20,30,40 becomes 40,10,20,30.
            out.argb.push_back(alpha ? p[3] : 0xff);
            out.argb.push_back(p[0]);
            out.argb.push_back(p[1]);
            out.argb.push_back(p[2]);
        }
    }
    return out;
}

// The icon at the sizes trays usually draw, from the PNG.
Result<std::vector<Pixmap>, std::string> pixmaps_of_png(std::vector<std::uint8_t> const& png)
{
    if (png.empty())
        return std::string("no icon image");
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader)
        return std::string("gdk_pixbuf_loader_new_with_type: no PNG loader");
    GError* error = nullptr;
    // The image is used only if both the write and the close that finishes decoding succeed.
    bool const written = gdk_pixbuf_loader_write(loader, png.data(), png.size(), &error) && gdk_pixbuf_loader_close(loader, &error);
    std::vector<Pixmap> out;
    std::string failure;
    if (!written) {
        failure = std::string("gdk_pixbuf_loader_write: ") + (error ? error->message : "unreadable");
        gdk_pixbuf_loader_close(loader, nullptr);
    } else if (GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader)) {
        // Each size is scaled square from the source, so a non-square icon is stretched. A size
        // that fails to scale is skipped.
        for (int size : { 22, 32, 48, 64 }) {
            GdkPixbuf* scaled = gdk_pixbuf_scale_simple(image, size, size, GDK_INTERP_BILINEAR);
            if (!scaled)
                continue;
            out.push_back(pixmap_of(scaled));
            g_object_unref(scaled);
        }
    }
    if (error)
        g_error_free(error);
    g_object_unref(loader);
    // Fails only when no size came out. An unreadable image keeps the loader's message; otherwise
    // the generic text is used.
    if (out.empty())
        return failure.empty() ? std::string("the icon image holds no picture") : failure;
    return out;
}

GVariant* pixmaps_variant(std::vector<Pixmap> const& pixmaps)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    for (Pixmap const& p : pixmaps) {
        // Element size 1; each pixmap becomes one (width, height, bytes) entry of the a(iiay)
        // array the IconPixmap property carries.
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, p.argb.data(), p.argb.size(), 1);
        g_variant_builder_add(&builder, "(ii@ay)", p.width, p.height, bytes);
    }
    return g_variant_builder_end(&builder);
}

GVariant* no_pixmaps()
{
    // An empty a(iiay), for the properties that have no image.
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

// The item's state, shared with the closures posted to its thread.
class Item {
public:
    // Takes over the reference to connection, released in the destructor. It records the
    // constructing thread's thread-default context as the one later work is posted to.
    Item(GDBusConnection* connection, TrayIconSettings settings, std::vector<Pixmap> pixmaps, std::function<void(std::string const&)> on_click)
        : m_connection(connection)
        , m_settings(std::move(settings))
        , m_pixmaps(std::move(pixmaps))
        , m_menu(connection, menu_path, std::move(on_click))
        , m_context(g_main_context_ref_thread_default())
    {
    }

    ~Item()
    {
        // Stops watching and unregisters before dropping the connection reference.
        if (m_watch)
            g_bus_unwatch_name(m_watch);
        if (m_registration)
            g_dbus_connection_unregister_object(m_connection, m_registration);
        g_main_context_unref(m_context);
        g_object_unref(m_connection);
    }

    // Exports the menu first, then the item, and only then watches for a watcher, so a
    // registration it triggers finds both objects. On failure error holds the reason; the menu may
    // already be exported by then.
    bool start(std::string& error)
    {
        if (!m_menu.export_object(error))
            return false;
        // No set_property handler, as every property is read-only. this is passed as user data
        // with no free function, so the Item must outlive the registration, which the destructor
        // ends.
        static GDBusInterfaceVTable const vtable { on_method, on_property, nullptr, { nullptr } };
        GError* failure = nullptr;
        m_registration = g_dbus_connection_register_object(m_connection, item_path, item_info(), &vtable, this, nullptr, &failure);
        if (!m_registration) {
            error = std::string("g_dbus_connection_register_object: ") + (failure ? failure->message : "failed");
            if (failure)
                g_error_free(failure);
            return false;
        }
        // The appeared callback runs for a watcher already present and again each time one takes
        // the name, which is how the item registers again after a tray restarts.
        m_watch = g_bus_watch_name_on_connection(m_connection, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared, nullptr, this, nullptr);
        return true;
    }

    GMainContext* context() const { return m_context; }

    void set_menu(std::vector<TrayMenuEntry> const& entries) { m_menu.set_entries(entries); }

    void set_tooltip(std::string tooltip)
    {
        // An unchanged tooltip sends no signal.
        if (tooltip == m_settings.tooltip)
            return;
        m_settings.tooltip = std::move(tooltip);
        // NewToolTip carries no value; hosts then read the ToolTip property, which returns the new
        // text.
        g_dbus_connection_emit_signal(m_connection, nullptr, item_path, item_interface, "NewToolTip", nullptr, nullptr);
    }

private:
    // No reply is awaited for the registration.
    static void on_watcher_appeared(GDBusConnection* connection, char const* name, char const*, gpointer user_data)
    {
        (void)user_data;
        // Our unique name: the watcher finds the item at its usual path.
        g_dbus_connection_call(connection, name, "/StatusNotifierWatcher", watcher_name, "RegisterStatusNotifierItem",
            g_variant_new("(s)", g_dbus_connection_get_unique_name(connection)), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    }

    // Every method, ContextMenu, Activate, SecondaryActivate and Scroll alike, gets an empty reply
    // and causes no action.
    static void on_method(GDBusConnection*, char const*, char const*, char const*, char const*, GVariant*, GDBusMethodInvocation* invocation, gpointer)
    {
        // The menu is the item's only action (ItemIsMenu): a host shows it itself.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    // Builds each value fresh on every read from the current settings and pixmaps. An unknown name
    // sets UnknownProperty and returns null.
    static GVariant* on_property(GDBusConnection*, char const*, char const*, char const*, char const* name, GError** error, gpointer user_data)
    {
        auto* self = static_cast<Item*>(user_data);
        std::string const n(name);
        if (n == "Category")
            return g_variant_new_string("ApplicationStatus");
        if (n == "Id")
            return g_variant_new_string(self->m_settings.id.c_str());
        if (n == "Title")
            return g_variant_new_string(self->m_settings.title.c_str());
        if (n == "Status")
            return g_variant_new_string("Active");
        if (n == "WindowId")
            return g_variant_new_int32(0);
        if (n == "IconName" || n == "OverlayIconName" || n == "AttentionIconName" || n == "AttentionMovieName")
            return g_variant_new_string("");
        if (n == "IconPixmap")
            return pixmaps_variant(self->m_pixmaps);
        if (n == "OverlayIconPixmap" || n == "AttentionIconPixmap")
            return no_pixmaps();
        // The tooltip is (icon name, icon pixmaps, title, text); only the text is filled, with the
        // current tooltip.
        if (n == "ToolTip")
            return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), self->m_settings.tooltip.c_str(), "");
        if (n == "ItemIsMenu")
            return g_variant_new_boolean(TRUE);
        if (n == "Menu")
            return g_variant_new_object_path(menu_path);
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
        return nullptr;
    }

    GDBusConnection* m_connection;
    TrayIconSettings m_settings;
    std::vector<Pixmap> m_pixmaps;
    sni::DbusMenu m_menu;
    // The context all posted work runs on; referenced until the destructor.
    GMainContext* m_context;
    // Registration and watch ids; zero means not made yet, and the destructor then skips them.
    unsigned m_registration = 0;
    unsigned m_watch = 0;
};

class StatusNotifierTray final : public TrayIcon {
public:
    explicit StatusNotifierTray(std::shared_ptr<Item> item)
        : m_item(std::move(item))
    {
    }

    void set_menu(std::vector<TrayMenuEntry> entries) override
    {
        post([entries = std::move(entries)](Item& item) { item.set_menu(entries); });
    }

    void set_tooltip(std::string tooltip) override
    {
        post([tooltip = std::move(tooltip)](Item& item) mutable { item.set_tooltip(std::move(tooltip)); });
    }

private:
    using Work = std::function<void(Item&)>;
    // Only a weak reference is held, so work that reaches the loop after the Item is gone is
    // dropped.
    struct Posted {
        std::weak_ptr<Item> item;
        Work work;
    };

    void post(Work work)
    {
        auto* posted = new Posted { m_item, std::move(work) };
        // Runs the closure on the Item's context: at once if the calling thread can own that
        // context, otherwise on a later iteration. The destroy notify frees Posted either way.
        g_main_context_invoke_full(
            m_item->context(), G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
            auto* p = static_cast<Posted*>(data);
            if (auto item = p->item.lock())
                p->work(*item);
            return G_SOURCE_REMOVE; }, posted, [](gpointer data) { delete static_cast<Posted*>(data); });
    }

    std::shared_ptr<Item> m_item;
};

}

Result<std::unique_ptr<TrayIcon>, std::string> make_status_notifier_tray(TrayIconSettings settings, std::function<void(std::string const& id)> on_click)
{
    // The icon is decoded before any bus connection, so a bad image fails without touching the
    // bus.
    auto pixmaps = pixmaps_of_png(settings.icon_png);
    if (!pixmaps)
        return std::move(pixmaps).error();
    GError* error = nullptr;
    // Returns a new reference to the shared session connection, which Item then takes over.
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection) {
        std::string text = std::string("g_bus_get_sync: ") + (error ? error->message : "no session bus");
        if (error)
            g_error_free(error);
        return text;
    }
    // Built on this thread, so this thread's default main context becomes the one its posted work
    // runs on.
    auto item = std::make_shared<Item>(connection, std::move(settings), std::move(*pixmaps), std::move(on_click));
    std::string failure;
    // On failure the shared Item is destroyed on return, which undoes whatever start had managed.
    if (!item->start(failure))
        return failure;
    return std::unique_ptr<TrayIcon>(std::make_unique<StatusNotifierTray>(std::move(item)));
}

}
