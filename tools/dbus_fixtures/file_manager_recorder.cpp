// A file manager for tests: owns org.freedesktop.FileManager1 on the session
// bus and appends each call it is sent to the file named by its argument, as
// one JSON line {"method", "uris", "startupId"}, before answering it. Prints
// "ready" once it owns the name; ends when its standard input closes.
#include "bus_service.h"

#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr char const* xml = R"xml(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItemProperties"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>)xml";

char const* g_record = nullptr;

void on_call(GDBusConnection*, char const*, char const*, char const*, char const* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer)
{
    GVariantIter* uris = nullptr;
    char const* startup = nullptr;
    g_variant_get(parameters, "(as&s)", &uris, &startup);
    nlohmann::json line = { { "method", method }, { "uris", nlohmann::json::array() }, { "startupId", startup } };
    char const* uri = nullptr;
    while (g_variant_iter_next(uris, "&s", &uri))
        line["uris"].push_back(uri);
    g_variant_iter_free(uris);
    // Written whole before the answer, so that a caller that got its answer
    // finds the line.
    std::FILE* out = std::fopen(g_record, "a");
    if (!out) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "cannot open the record");
        return;
    }
    std::fprintf(out, "%s\n", line.dump().c_str());
    std::fclose(out);
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GDBusInterfaceVTable const vtable { on_call, nullptr, nullptr, { nullptr } };

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RECORD_FILE\n", argv[0]);
        return 2;
    }
    g_record = argv[1];
    return tovrelin::fixtures::serve_on_session_bus({ "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", xml, &vtable, "file manager recorder" });
}
