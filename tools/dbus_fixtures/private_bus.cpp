#include "private_bus.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace tovrelin::test {

namespace {

// The session configuration would also read the system's service files, and
// the bus would then start the desktop's own notification daemon or tray on
// the first call to a name nobody owns: a bus of the test's own starts nothing.
constexpr char const* bus_configuration = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

std::string write_configuration()
{
    char path[] = "/tmp/tovrelin-test-bus-XXXXXX";
    int const fd = mkstemp(path);
    if (fd < 0)
        return {};
    std::FILE* file = fdopen(fd, "w");
    if (!file) {
        close(fd);
        unlink(path);
        return {};
    }
    bool const written = std::fputs(bus_configuration, file) >= 0;
    if (std::fclose(file) != 0 || !written) {
        unlink(path);
        return {};
    }
    return path;
}

}

PrivateBus::PrivateBus()
    : m_configuration(write_configuration())
{
    if (m_configuration.empty())
        return;
    m_daemon = std::make_unique<ChildProcess>(std::vector<std::string> { "dbus-daemon", "--config-file=" + m_configuration, "--nofork", "--print-address=1" });
    if (auto line = m_daemon->read_line(); line && !line->empty()) {
        m_address = *line;
        setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
    }
}

PrivateBus::~PrivateBus()
{
    m_daemon.reset();
    if (!m_configuration.empty())
        unlink(m_configuration.c_str());
}

}
