/*
 * Stores, reads and removes secrets in the session's Secret Service through libsecret, one item
 * per target string under a fixed schema. Each public call builds a shared Call and posts
 * start_call to a dedicated owner thread, whose ServiceConnection makes a private GLib main
 * context thread-default. The caller then blocks on the Call's condition variable until a callback
 * on that thread calls finish or the time-out passes. Each step of the asynchronous chain passes a
 * heap-held CallHandle to the next, and each callback takes that handle over, so the Call outlives
 * a caller that has given up. failure_from sorts errors into Unavailable (transport) and Refused.
 */
#include "platform/linux/secret_service_store.h"

#include "platform/linux/glib_context_wait.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/owner_thread.h"

#include <libsecret/secret.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

namespace tovrelin::platform {

namespace {

// Attribute "xdg:schema" carries the name; "target" carries the target.
SecretSchema const& credential_schema()
{
    // Built once on first use. Attribute slot 1 has a null name, which ends the attribute list
    // libsecret reads.
    static SecretSchema const schema = [] {
        SecretSchema s {};
        s.name = "ai.tovrelin.desktop.Credential";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = { "target", SECRET_SCHEMA_ATTRIBUTE_STRING };
        s.attributes[1] = { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING };
        return s;
    }();
    return schema;
}

using linux_glib::GCharPtr;
using ErrorPtr = linux_glib::GErrorPtr;
using HashTablePtr = linux_glib::GHashTablePtr;
using ValuePtr = linux_glib::GLibPtr<SecretValue, secret_value_unref>;

// Errors meaning the bus or service could not be reached count as transport failures: any I/O
// error, a missing name, no reply, a time-out, or a failed activation. Other D-Bus errors and
// other domains do not.
bool is_transport_failure(GError const* error)
{
    if (error->domain == G_IO_ERROR)
        return true;
    if (error->domain != G_DBUS_ERROR)
        return false;
    switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_REPLY:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_TIMEOUT:
    case G_DBUS_ERROR_TIMED_OUT:
    case G_DBUS_ERROR_IO_ERROR:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
    case G_DBUS_ERROR_SPAWN_FILE_INVALID:
    case G_DBUS_ERROR_SPAWN_NO_MEMORY:
        return true;
    default:
        return false;
    }
}

// "<message> (<D-Bus error name>)", or "<message> (<domain> <code>)" for a
// local error.
CredentialFailure failure_from(GError const* error)
{
    // Stripping the remote error name edits the message in place, so it is done on a copy of the
    // caller's const error. For example, a local G_IO_ERROR with code 24 becomes "<message>
    // (g-io-error-quark 24)".
    ErrorPtr copy(g_error_copy(error));
    GCharPtr remote_name(g_dbus_error_get_remote_error(copy.get()));
    g_dbus_error_strip_remote_error(copy.get());
    std::string text = copy->message ? copy->message : "";
    text += " (";
    if (remote_name) {
        text += remote_name.get();
    } else {
        text += g_quark_to_string(error->domain);
        text += ' ';
        text += std::to_string(error->code);
    }
    text += ')';
    // Transport failures mean the service could not be used at all; everything else is the service
    // saying no.
    auto const kind = is_transport_failure(error) ? CredentialFailure::Kind::Unavailable : CredentialFailure::Kind::Refused;
    return CredentialFailure { kind, std::move(text) };
}

enum class Operation {
    Write = 1,
    Read,
    Remove,
};

// One call, shared by the caller that waits for it and the service thread
// that runs it; whichever lets go last frees it.
struct Call {
    Call(Operation op, std::string_view name)
        : operation(op)
        , target(name)
        , cancellable(g_cancellable_new())
    {
    }
    // Releases any items a removal left undeleted, when it stopped on an error, a locked item or a
    // time-out, then the cancellable.
    ~Call()
    {
        g_list_free_full(items_to_delete, g_object_unref);
        g_object_unref(cancellable);
    }
    Call(Call const&) = delete;
    Call& operator=(Call const&) = delete;

    Operation operation;
    std::string target;
    // A write's secret, wiped as soon as libsecret holds its own copy.
    SecretBytes secret;
    GCancellable* cancellable;
    // A removal's items still to delete; service thread only.
    GList* items_to_delete = nullptr;

    std::mutex mutex;
    std::condition_variable finished_changed;
    bool finished = false;
    // Starts as not found, which is also what a finished write or removal reports as success;
    // outcome_of maps it to no failure.
    CredentialRead answer { CredentialNotFound {} };
};

using CallHandle = std::shared_ptr<Call>;

// A heap CallHandle is the gpointer given to libsecret. Each one is one extra owner of the Call
// until a callback wraps it back in a unique_ptr.
CallHandle& handle_of(gpointer data) { return *static_cast<CallHandle*>(data); }
gpointer new_handle(CallHandle const& call) { return new CallHandle(call); }

void finish(Call& call, CredentialRead answer)
{
    std::lock_guard lock(call.mutex);
    // Only the first answer is kept; later ones are ignored.
    if (call.finished)
        return;
    call.answer = std::move(answer);
    call.finished = true;
    call.finished_changed.notify_all();
}

HashTablePtr attributes_for(Call const& call)
{
    // Keys are static literals and are not freed; values are g_strdup copies, freed with the
    // table.
    HashTablePtr attributes(g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free));
    g_hash_table_insert(attributes.get(), const_cast<char*>("target"), g_strdup(call.target.c_str()));
    return attributes;
}

// The async callbacks below run on the service thread. Each takes over the
// handle it was given.

void on_written(GObject* source, GAsyncResult* result, gpointer data)
{
    // Takes back the handle passed as user data, so this callback's share of the Call ends when it
    // returns.
    std::unique_ptr<CallHandle> call(&handle_of(data));
    GError* raw_error = nullptr;
    secret_service_store_finish(source ? SECRET_SERVICE(source) : nullptr, result, &raw_error);
    ErrorPtr error(raw_error);
    // A successful write finishes as not found, which write() turns into no failure.
    if (error)
        finish(**call, failure_from(error.get()));
    else
        finish(**call, CredentialNotFound {});
}

void on_read(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<CallHandle> call(&handle_of(data));
    GError* raw_error = nullptr;
    ValuePtr value(secret_service_lookup_finish(source ? SECRET_SERVICE(source) : nullptr, result, &raw_error));
    ErrorPtr error(raw_error);
    if (error) {
        finish(**call, failure_from(error.get()));
        return;
    }
    // No error and no value means no item matches the target.
    if (!value) {
        finish(**call, CredentialNotFound {});
        return;
    }
    gsize length = 0;
    auto const* bytes = reinterpret_cast<std::uint8_t const*>(secret_value_get(value.get(), &length));
    // The bytes are copied into SecretBytes before value is unreferenced at the end of the scope.
    finish(**call, SecretBytes(std::span(bytes, length)));
}

void delete_next(std::unique_ptr<CallHandle> call);

void on_deleted(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<CallHandle> call(&handle_of(data));
    GError* raw_error = nullptr;
    secret_item_delete_finish(SECRET_ITEM(source), result, &raw_error);
    ErrorPtr error(raw_error);
    if (error) {
        finish(**call, failure_from(error.get()));
        return;
    }
    delete_next(std::move(call));
}

// Deletes the found items one at a time: each deletion's callback calls back here with the handle.
// An empty list finishes the removal with no failure, including when nothing matched at all.
void delete_next(std::unique_ptr<CallHandle> call)
{
    Call& c = **call;
    if (!c.items_to_delete) {
        finish(c, CredentialNotFound {});
        return;
    }
    GList* first = c.items_to_delete;
    // The first link is detached so items_to_delete holds only items not yet handed to a deletion.
    c.items_to_delete = g_list_remove_link(c.items_to_delete, first);
    auto* item = static_cast<SecretItem*>(first->data);
    g_list_free(first);
    // The search unlocked what it could; an item still locked cannot go.
    if (secret_item_get_locked(item)) {
        g_object_unref(item);
        finish(c, CredentialFailure { CredentialFailure::Kind::Refused, "l’élément du trousseau est verrouillé" });
        return;
    }
    // The handle is released to libsecret and taken back by on_deleted.
    secret_item_delete(item, c.cancellable, on_deleted, call.release());
    g_object_unref(item);
}

void on_found_for_removal(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<CallHandle> call(&handle_of(data));
    GError* raw_error = nullptr;
    GList* items = secret_service_search_finish(source ? SECRET_SERVICE(source) : nullptr, result, &raw_error);
    ErrorPtr error(raw_error);
    if (error) {
        // The list is freed on error too, in case any was returned with it.
        g_list_free_full(items, g_object_unref);
        finish(**call, failure_from(error.get()));
        return;
    }
    (*call)->items_to_delete = items;
    delete_next(std::move(call));
}

// Service thread: starts the call's first asynchronous step.
void start_call(CallHandle const& call)
{
    Call& c = *call;
    // A target that is not valid UTF-8 or contains a NUL byte is refused before any bus traffic.
    // The attribute value is passed as a C string, so an embedded NUL would cut it short.
    if (!g_utf8_validate(c.target.data(), static_cast<gssize>(c.target.size()), nullptr) || c.target.find('\0') != std::string::npos) {
        finish(c, CredentialFailure { CredentialFailure::Kind::Refused, "nom de cible invalide" });
        return;
    }
    auto attributes = attributes_for(c);
    switch (c.operation) {
    case Operation::Write: {
        ValuePtr value(secret_value_new(c.secret.empty() ? "" : reinterpret_cast<char const*>(c.secret.data()), static_cast<gssize>(c.secret.size()), "text/plain"));
        c.secret.wipe();
        // A null service asks libsecret for its default service.
        secret_service_store(nullptr, &credential_schema(), attributes.get(), SECRET_COLLECTION_DEFAULT, c.target.c_str(), value.get(), c.cancellable, on_written, new_handle(call));
        break;
    }
    case Operation::Read:
        secret_service_lookup(nullptr, &credential_schema(), attributes.get(), c.cancellable, on_read, new_handle(call));
        break;
    case Operation::Remove:
        // Finds every matching item and asks for them to be unlocked; delete_next then deletes
        // each one.
        secret_service_search(nullptr, &credential_schema(), attributes.get(), static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), c.cancellable, on_found_for_removal, new_handle(call));
        break;
    }
}

// The service thread's own main context, its thread-default one for as long
// as the thread lives: results of libsecret's calls come back on the
// thread-default context of the thread that started them. The thread waits
// on the context's descriptors (the bus connection's results, its wake-up).
class ServiceConnection final : public linux_owner::OwnedConnection {
public:
    ServiceConnection()
        : m_context(g_main_context_new())
        , m_wait(m_context.get())
    {
        g_main_context_push_thread_default(m_context.get());
    }
    ~ServiceConnection() override { g_main_context_pop_thread_default(m_context.get()); }

    int prepare(std::vector<pollfd>& fds) override { return m_wait.prepare(fds); }
    bool dispatch(std::span<pollfd const> fds) override
    {
        m_wait.dispatch(fds);
        return true;
    }

private:
    linux_glib::GMainContextPtr m_context;
    linux_glib::GMainContextWait m_wait;
};

class SecretServiceStore final : public CredentialStore {
public:
    explicit SecretServiceStore(std::chrono::milliseconds timeout)
        : m_timeout(timeout)
    {
    }

    CredentialOutcome write(std::string_view target, std::span<std::uint8_t const> secret) override
    {
        auto call = std::make_shared<Call>(Operation::Write, target);
        // The caller's bytes are copied, so its buffer may be reused as soon as write returns.
        call->secret = SecretBytes(secret);
        return outcome_of(run(call));
    }

    CredentialRead read(std::string_view target) override
    {
        return run(std::make_shared<Call>(Operation::Read, target));
    }

    CredentialOutcome remove(std::string_view target) override
    {
        return outcome_of(run(std::make_shared<Call>(Operation::Remove, target)));
    }

private:
    // Not found maps to no failure; only a CredentialFailure survives.
    static CredentialOutcome outcome_of(CredentialRead answer)
    {
        if (auto* failure = std::get_if<CredentialFailure>(&answer))
            return std::move(*failure);
        return std::nullopt;
    }

    // Any thread but the service thread; blocks for at most the time-out.
    CredentialRead run(CallHandle const& call)
    {
        // post fails when the service thread cannot be started, and then no step of the call runs.
        if (!m_thread.post([call](ServiceConnection&) { start_call(call); }))
            return CredentialFailure { CredentialFailure::Kind::Unavailable, "le fil du service de secrets n’a pas pu démarrer" };
        std::unique_lock lock(call->mutex);
        // finish sets finished under the same mutex, so an answer that arrives before the wait
        // begins is still seen through the predicate.
        if (call->finished_changed.wait_for(lock, m_timeout, [&] { return call->finished; }))
            return std::move(call->answer);
        // The Call is left to the service thread; the cancel closure holds its own handle, so the
        // Call lives until its chain ends.
        lock.unlock();
        // Cancelling dismisses a pending unlock prompt too; it runs on the
        // service thread, where libsecret's state lives.
        m_thread.post([call](ServiceConnection&) { g_cancellable_cancel(call->cancellable); });
        // With the default time-out the message ends in "30000 ms".
        return CredentialFailure { CredentialFailure::Kind::Unavailable,
            "aucune réponse du service de secrets en " + std::to_string(m_timeout.count()) + " ms" };
    }

    std::chrono::milliseconds const m_timeout;
    linux_owner::TypedOwnerThread<ServiceConnection> m_thread { { "tovrelin-secrets", "secrets", "the secrets thread" }, [] { return std::make_unique<ServiceConnection>(); } };
};

}

std::unique_ptr<CredentialStore> make_secret_service_store(std::chrono::milliseconds timeout)
{
    return std::make_unique<SecretServiceStore>(timeout);
}

}
