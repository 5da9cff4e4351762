/*
 * Opens a private connection to the accessibility bus and makes blocking calls on it, each limited
 * by a CallBudget. The bus address comes from AT_SPI_BUS_ADDRESS or from org.a11y.Bus on the
 * session bus. call() asks the budget for a time-out and its cancellable, and sorts failures into
 * NoAnswer or Refused; property() and names() are built on it. abandon() on another thread cancels
 * a call under way, which then reports NoAnswer. watch_focus() subscribes to focus signals and
 * asks the registry to have applications send them.
 */
#include "platform/linux/atspi_bus.h"

#include <algorithm>
#include <cstdlib>

namespace tovrelin::platform::linux_atspi {

namespace {

using linux_glib::GErrorSlot;
using linux_glib::GObjectPtr;
using linux_glib::GVariantPtr;

// One call to an application answers within this time or fails. A toolkit
// busy painting answers within a few tens of milliseconds; one that does not
// answer in this time is not answering.
constexpr int call_bound_ms = 500;
// Finding the bus through the session bus.
constexpr int address_lookup_ms = 2000;

// Returns the address, or an empty string with `why` set when a lookup fails; a non-empty
// environment variable wins without touching the session bus.
std::string bus_address(std::string& why)
{
    if (char const* address = std::getenv("AT_SPI_BUS_ADDRESS"); address && *address)
        return address;
    GErrorSlot error;
    GObjectPtr<GDBusConnection> session(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!session) {
        why = "no session bus: " + error.message("unknown error");
        return {};
    }
    GVariantPtr reply(g_dbus_connection_call_sync(session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
        G_DBUS_CALL_FLAGS_NONE, address_lookup_ms, nullptr, error.out()));
    if (!reply) {
        why = "org.a11y.Bus.GetAddress: " + error.message("unknown error");
        return {};
    }
    gchar const* address = nullptr;
    g_variant_get(reply.get(), "(&s)", &address);
    // "&s" borrows the reply's string, so it is copied into the returned std::string before
    // `reply` releases it.
    return address ? address : "";
}

}

CallBudget::CallBudget(std::chrono::milliseconds total)
    : m_deadline(Clock::now() + total)
    , m_cancellable(g_cancellable_new())
{
}

// Example: when 1200 ms of a 1500 ms budget remain the result is 500; at 300 ms left it is 300;
// past the deadline or once abandoned it is 0.
int CallBudget::next_timeout_ms() const
{
    if (abandoned())
        return 0;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()).count();
    if (left <= 0)
        return 0;
    // The cap also keeps the value within int before the cast.
    return static_cast<int>(std::min<long long>(left, call_bound_ms));
}

std::unique_ptr<AtspiBus> AtspiBus::connect(std::string& why)
{
    std::string address = bus_address(why);
    if (address.empty()) {
        // An empty address with no `why` means the lookup worked but returned an empty string.
        if (why.empty())
            why = "the accessibility bus has no address";
        return nullptr;
    }
    GErrorSlot error;
    // MESSAGE_BUS_CONNECTION registers with the bus daemon, which gives this connection the unique
    // name that names() leaves out.
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GObjectPtr<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, error.out()));
    if (!connection) {
        why = "cannot connect to the accessibility bus: " + error.message("unknown error");
        return nullptr;
    }
    // A lost bus ends our queries, not the program.
    g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
    return std::unique_ptr<AtspiBus>(new AtspiBus(std::move(connection)));
}

AtspiBus::AtspiBus(GObjectPtr<GDBusConnection> connection)
    : m_connection(std::move(connection))
{
}

AtspiBus::~AtspiBus()
{
    // The handler's user data is m_focus_changed, which is freed after this body, so the
    // subscription ends first.
    if (m_focus_subscription)
        g_dbus_connection_signal_unsubscribe(m_connection.get(), m_focus_subscription);
    g_dbus_connection_close_sync(m_connection.get(), nullptr, nullptr);
}

void AtspiBus::watch_focus(FocusChanged changed)
{
    // The handler gets this heap object's address as its user data, so the object must outlive the
    // subscription.
    m_focus_changed = std::make_unique<FocusChanged>(std::move(changed));
    // Called on our thread by its main context: the handler copies the
    // values out and returns.
    auto on_signal = [](GDBusConnection*, gchar const* sender, gchar const* path, gchar const*, gchar const*, GVariant* parameters, gpointer data) {
        // The body is (detail, first int, second int, variant, properties); for "focused" the
        // first int is nonzero when the state was gained.
        if (!sender || !path || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(siiva{sv})")))
            return;
        gchar const* detail = nullptr;
        gint32 gained = 0;
        gint32 unused = 0;
        g_variant_get(parameters, "(&siiva{sv})", &detail, &gained, &unused, nullptr, nullptr);
        if (detail && std::string_view(detail) == "focused")
            (*static_cast<FocusChanged*>(data))(sender, path, gained != 0);
    };
    // A null sender and path match any application; the last filter matches the signal's first
    // argument, "focused".
    m_focus_subscription = g_dbus_connection_signal_subscribe(m_connection.get(), nullptr, "org.a11y.atspi.Event.Object", "StateChanged", nullptr, "focused",
        G_DBUS_SIGNAL_FLAGS_NONE, on_signal, m_focus_changed.get(), nullptr);
    // Toolkits report only the events someone asked the registry for.
    g_dbus_connection_call(m_connection.get(), "org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.a11y.atspi.Registry", "RegisterEvent",
        g_variant_new("(s)", "object:state-changed:focused"), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, address_lookup_ms, nullptr, nullptr, nullptr);
}

std::vector<std::string> AtspiBus::names(CallBudget& budget)
{
    std::vector<std::string> list;
    // ListNames also returns well-known names; only unique names (leading ':') other than our own
    // are kept.
    CallAnswer answer = call(budget, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames", nullptr, "(as)");
    if (!answer)
        return list;
    GVariantIter* iter = nullptr;
    g_variant_get(answer.value.get(), "(as)", &iter);
    gchar const* name = nullptr;
    gchar const* own = g_dbus_connection_get_unique_name(m_connection.get());
    while (g_variant_iter_next(iter, "&s", &name))
        if (name[0] == ':' && (!own || std::string_view(name) != own))
            list.emplace_back(name);
    g_variant_iter_free(iter);
    return list;
}

bool AtspiBus::connected() const { return !g_dbus_connection_is_closed(m_connection.get()); }

CallAnswer AtspiBus::call(CallBudget& budget, std::string const& destination, std::string const& path, char const* interface, char const* method, GVariant* parameters,
    char const* reply_type)
{
    // Sinking makes owned_parameters the owner, so the parameters are released on every return,
    // the early one before any sending included.
    if (parameters)
        g_variant_ref_sink(parameters);
    GVariantPtr owned_parameters(parameters);
    int const timeout_ms = budget.next_timeout_ms();
    // A spent or abandoned budget sends nothing and counts no call, but still marks the budget as
    // run out.
    if (timeout_ms <= 0) {
        budget.note_ran_out();
        return { nullptr, CallFailure::NoAnswer };
    }
    budget.count_call();
    GErrorSlot error;
    GVariantPtr reply(g_dbus_connection_call_sync(m_connection.get(), destination.c_str(), path.c_str(), interface, method, owned_parameters.get(),
        G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms, budget.cancellable(), error.out()));
    // The failure field means nothing when a value is present; callers test the answer itself.
    if (reply)
        return { std::move(reply), CallFailure::Refused };
    GError const* failure = error.get();
    // Time-outs, cancellation by abandon() and a closed connection count as no answer and mark the
    // budget. Any other error, a reply of the wrong type included, counts as refused.
    bool const no_answer = failure
        && ((failure->domain == G_IO_ERROR && (failure->code == G_IO_ERROR_TIMED_OUT || failure->code == G_IO_ERROR_CANCELLED || failure->code == G_IO_ERROR_CLOSED))
            || (failure->domain == G_DBUS_ERROR && (failure->code == G_DBUS_ERROR_NO_REPLY || failure->code == G_DBUS_ERROR_TIMEOUT || failure->code == G_DBUS_ERROR_TIMED_OUT)));
    if (no_answer) {
        budget.note_ran_out();
        return { nullptr, CallFailure::NoAnswer };
    }
    return { nullptr, CallFailure::Refused };
}

CallAnswer AtspiBus::property(CallBudget& budget, std::string const& destination, std::string const& path, char const* interface, char const* name)
{
    CallAnswer answer = call(budget, destination, path, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, name), "(v)");
    if (!answer)
        return answer;
    GVariant* boxed = nullptr;
    g_variant_get(answer.value.get(), "(v)", &boxed);
    // The "v" unboxing gives a new reference, which the returned GVariantPtr owns.
    return { GVariantPtr(boxed), CallFailure::Refused };
}

}
