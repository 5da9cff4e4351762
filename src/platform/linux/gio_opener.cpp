/*
 * Opens files, URIs and applications through GIO. A file goes to the default handler for its URI
 * or for the content type guessed from its name, and a list of desktop ids launches the first one
 * suited to the running desktop. reveal asks a file manager over D-Bus to show the file and
 * otherwise opens the containing folder. Failures come back as text prefixed with the GIO call's
 * name, and OpenOutcome::NoHandler means nothing could take the request. GObjectPtr, GCharPtr and
 * GErrorSlot release every reference and error on each return path.
 */
#include "platform/opener.h"

#include "platform/linux/gobject_ptr.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace tovrelin::platform {

namespace {

using linux_glib::GCharPtr;
using linux_glib::GErrorSlot;
using linux_glib::GObjectPtr;

Result<void, std::string> launch_default_for(char const* uri)
{
    GErrorSlot error;
    if (!g_app_info_launch_default_for_uri(uri, nullptr, error.out()))
        return "g_app_info_launch_default_for_uri: " + error.message("failed");
    return {};
}

class GioOpener final : public Opener {
public:
    Result<void, std::string> open_path(std::filesystem::path const& path) override
    {
        GErrorSlot error;
        GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, error.out()));
        if (!uri)
            return error.message("g_filename_to_uri failed");
        GErrorSlot launch_error;
        if (!g_app_info_launch_default_for_uri(uri.get(), nullptr, launch_error.out()))
            return launch_error.message("g_app_info_launch_default_for_uri failed");
        return {};
    }

    Result<OpenOutcome, std::string> open_with_default_application(std::filesystem::path const& path) override
    {
        gboolean uncertain = FALSE;
        // Only the file name is used, with no file data, so the extension decides the type;
        // `uncertain` is ignored.
        GCharPtr type(g_content_type_guess(path.filename().c_str(), nullptr, 0, &uncertain));
        GObjectPtr<GAppInfo> application(type ? g_app_info_get_default_for_type(type.get(), FALSE) : nullptr);
        if (!application)
            return OpenOutcome::NoHandler;
        GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
        // A one-element list on the stack: next and prev stay null.
        GList files {};
        files.data = file.get();
        GErrorSlot error;
        if (!g_app_info_launch(application.get(), &files, nullptr, error.out()))
            return "g_app_info_launch: " + error.message("failed");
        return OpenOutcome::Opened;
    }

    Result<void, std::string> open_uri(std::string const& uri) override { return launch_default_for(uri.c_str()); }

    // Tried in order; the first id that loads and is shown in the current desktop launches at
    // once. Otherwise the first id that loaded at all is used, and when none loads the answer is
    // NoHandler.
    Result<OpenOutcome, std::string> open_first_installed(std::span<std::string const> desktop_ids) override
    {
        GObjectPtr<GDesktopAppInfo> fallback;
        for (auto const& id : desktop_ids) {
            GObjectPtr<GDesktopAppInfo> application(g_desktop_app_info_new(id.c_str()));
            if (!application)
                continue;
            // A panel of another desktop is used only when this one has none.
            if (!g_desktop_app_info_get_show_in(application.get(), nullptr)) {
                if (!fallback)
                    fallback = std::move(application);
                continue;
            }
            return launch(application.get());
        }
        if (fallback)
            return launch(fallback.get());
        return OpenOutcome::NoHandler;
    }

    Result<void, std::string> reveal(std::filesystem::path const& path) override
    {
        GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
        GCharPtr uri(g_file_get_uri(file.get()));
        // When the file manager cannot show the file, the folder above it is opened; a path with
        // no parent opens the path itself.
        if (show_in_file_manager(uri.get()))
            return {};
        GObjectPtr<GFile> parent(g_file_get_parent(file.get()));
        GCharPtr folder_uri(g_file_get_uri(parent ? parent.get() : file.get()));
        return launch_default_for(folder_uri.get());
    }

private:
    static Result<OpenOutcome, std::string> launch(GDesktopAppInfo* application)
    {
        GErrorSlot error;
        if (!g_app_info_launch(G_APP_INFO(application), nullptr, nullptr, error.out()))
            return "g_app_info_launch: " + error.message("failed");
        return OpenOutcome::Opened;
    }

    // Asks for the URI to be shown with an empty startup id. NO_AUTO_START means no file manager
    // is started to answer, and the call waits at most 2000 ms. The error text is dropped: only
    // success counts.
    static bool show_in_file_manager(char const* uri)
    {
        GErrorSlot error;
        GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
        if (!bus)
            return false;
        GVariantBuilder uris;
        g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
        g_variant_builder_add(&uris, "s", uri);
        linux_glib::GVariantPtr reply(g_dbus_connection_call_sync(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, error.out()));
        return reply != nullptr;
    }
};

}

std::unique_ptr<Opener> make_desktop_opener()
{
    return std::make_unique<GioOpener>();
}

}
