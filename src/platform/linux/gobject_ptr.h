#pragma once

#include <glib-object.h>

#include <memory>
#include <string>
#include <utility>

namespace tovrelin::platform::linux_glib {

// One reference to a GObject. Built from a pointer it adopts that reference
// (what a `transfer full` call returns); copies take a reference of their own.
template<typename T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    explicit GObjectPtr(T* adopted)
        : m_object(adopted)
    {
    }
    // Takes a reference of its own to an object it does not adopt.
    static GObjectPtr ref(T* borrowed) { return GObjectPtr(borrowed ? static_cast<T*>(g_object_ref(borrowed)) : nullptr); }

    GObjectPtr(GObjectPtr const& other)
        : m_object(other.m_object ? static_cast<T*>(g_object_ref(other.m_object)) : nullptr)
    {
    }
    GObjectPtr(GObjectPtr&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    GObjectPtr& operator=(GObjectPtr other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~GObjectPtr()
    {
        if (m_object)
            g_object_unref(m_object);
    }

    T* get() const { return m_object; }
    // Gives the reference up to the caller.
    T* release() { return std::exchange(m_object, nullptr); }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

// A GLib allocation released by its own function (g_free, g_error_free,
// g_bytes_unref…).
template<auto Release>
struct ReleaseWith {
    template<typename T>
    void operator()(T* pointer) const { Release(pointer); }
};
template<typename T, auto Release>
using GLibPtr = std::unique_ptr<T, ReleaseWith<Release>>;

using GCharPtr = GLibPtr<gchar, g_free>;
using GErrorPtr = GLibPtr<GError, g_error_free>;
using GBytesPtr = GLibPtr<GBytes, g_bytes_unref>;
using GVariantPtr = GLibPtr<GVariant, g_variant_unref>;
using GHashTablePtr = GLibPtr<GHashTable, g_hash_table_unref>;
using GMainContextPtr = GLibPtr<GMainContext, g_main_context_unref>;

// The GError out-parameter of a call: `call(…, error.out())`, then
// `error.failed()`. A new out() drops the previous error.
class GErrorSlot {
public:
    GErrorSlot() = default;
    GErrorSlot(GErrorSlot const&) = delete;
    GErrorSlot& operator=(GErrorSlot const&) = delete;
    ~GErrorSlot() { clear(); }

    GError** out()
    {
        clear();
        return &m_error;
    }
    bool failed() const { return m_error != nullptr; }
    GError const* get() const { return m_error; }
    // The error's message, else `fallback`.
    std::string message(char const* fallback) const { return m_error && m_error->message ? std::string(m_error->message) : std::string(fallback); }

private:
    void clear()
    {
        if (m_error) {
            g_error_free(m_error);
            m_error = nullptr;
        }
    }

    GError* m_error = nullptr;
};

}
