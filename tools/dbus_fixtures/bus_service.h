// The life of a test's D-Bus service: owns a well-known name on the session
// bus, serves one object there, prints "ready" once it owns the name, and
// ends when its standard input closes (or at once, with status 1, when the
// name is taken).
#pragma once

#include <gio/gio.h>

namespace tovrelin::fixtures {

struct BusService {
    char const* bus_name;
    char const* object_path;
    // Introspection XML whose first interface is the one served.
    char const* xml;
    GDBusInterfaceVTable const* vtable;
    // Names the service in its error line.
    char const* who;
};

// Runs the service's main loop; answers the process's exit status.
int serve_on_session_bus(BusService const& service);

}
