#include "private_bus.h"

#include <cstdlib>

namespace tovrelin::test {

PrivateBus::PrivateBus()
    : m_daemon(std::make_unique<ChildProcess>(std::vector<std::string> { "dbus-daemon", "--session", "--nofork", "--print-address=1" }))
{
    if (auto line = m_daemon->read_line(); line && !line->empty()) {
        m_address = *line;
        setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
    }
}

PrivateBus::~PrivateBus() = default;

}
