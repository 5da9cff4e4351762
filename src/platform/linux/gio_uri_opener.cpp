/*
 * Opens URIs and reveals paths with plain GLib calls, handling each reference and error by hand.
 * Each function returns an empty string on success and error text prefixed with the failing call's
 * name otherwise. reveal_in_folder asks a file manager over D-Bus to show the item, and opens the
 * parent folder when that fails.
 */
#include "platform/uri_opener.h"

#include <gio/gio.h>

namespace tovrelin::platform {

namespace {

// Frees the error it is given, so callers must not use it afterwards.
std::string take_error(GError* error, char const* call)
{
    std::string text = std::string(call) + ": " + (error ? error->message : "failed");
    g_clear_error(&error);
    return text;
}

}

std::string open_uri(std::string const& uri)
{
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error))
        return take_error(error, "g_app_info_launch_default_for_uri");
    return {};
}

std::string reveal_in_folder(std::string const& path)
{
    GFile* file = g_file_new_for_path(path.c_str());
    gchar* uri = g_file_get_uri(file);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    bool shown = false;
    if (bus) {
        GVariantBuilder uris;
        g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
        g_variant_builder_add(&uris, "s", uri);
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, &error);
        if (reply) {
            shown = true;
            g_variant_unref(reply);
        }
        // The call may have failed with an error of its own. This clear, and the one after the
        // block, which covers a failed g_bus_get_sync, leave `error` null before it could be
        // reused.
        g_clear_error(&error);
        g_object_unref(bus);
    }
    g_clear_error(&error);
    std::string result;
    if (!shown) {
        GFile* parent = g_file_get_parent(file);
        // A path with no parent (the root) opens itself.
        gchar* folder_uri = g_file_get_uri(parent ? parent : file);
        result = open_uri(folder_uri);
        g_free(folder_uri);
        if (parent)
            g_object_unref(parent);
    }
    g_free(uri);
    g_object_unref(file);
    return result;
}

}
