#include "platform/linux/x11_xinput.h"

#include "app/log.h"

#include <X11/extensions/XInput2.h>

#include <vector>

namespace tovrelin::platform::linux_x11 {

std::optional<int> xinput2_opcode(Display& display)
{
    int opcode = 0, first_event = 0, first_error = 0;
    if (!XQueryExtension(&display, "XInputExtension", &opcode, &first_event, &first_error))
        return std::nullopt;
    int major = 2, minor = 2;
    if (XIQueryVersion(&display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 2))
        return std::nullopt;
    return opcode;
}

std::optional<int> select_raw_events(Display& display, X11ErrorTrap& trap, int device, std::initializer_list<int> event_types)
{
    auto opcode = xinput2_opcode(display);
    if (!opcode)
        return std::nullopt;
    std::vector<unsigned char> bits(XIMaskLen(XI_LASTEVENT), 0);
    // XISetMask's own expansion narrows an int into the byte, which
    // -Wconversion refuses in unoptimised builds.
    for (int type : event_types)
        bits[static_cast<std::size_t>(type >> 3)] = static_cast<unsigned char>(bits[static_cast<std::size_t>(type >> 3)] | (1 << (type & 7)));
    XIEventMask mask { device, static_cast<int>(bits.size()), bits.data() };
    XISelectEvents(&display, DefaultRootWindow(&display), &mask, 1);
    auto errors = trap.sync_and_take();
    if (!errors.empty()) {
        log_line("triggers", "XISelectEvents: " + errors.front().describe(display));
        return std::nullopt;
    }
    return opcode;
}

}
