#pragma once

#include "child_process.h"

#include <memory>
#include <string>

namespace tovrelin::test {

// A D-Bus session bus of the test's own: starts dbus-daemon and points this
// process and its children at it (DBUS_SESSION_BUS_ADDRESS). Build it before
// anything in the process reaches the session bus, which GLib connects to
// once per process. The bus activates no service: a name is owned only by
// what the test starts.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();

    bool running() const { return !m_address.empty(); }
    std::string const& address() const { return m_address; }

private:
    std::string m_configuration;
    std::unique_ptr<ChildProcess> m_daemon;
    std::string m_address;
};

}
