#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace tovrelin::platform::linux_x11 {

struct X11Error {
    unsigned char error_code = 0;
    unsigned char request_code = 0;
    unsigned char minor_code = 0;

    // "BadAccess (attempt to access private resource denied), request 33.0".
    std::string describe(Display& display) const;
};

// Collects the X errors of one connection for as long as it lives. Xlib's
// error handler is process-wide and its default ends the process, so one
// handler of ours serves every trapped connection and hands the errors of any
// other connection (the toolkit's) to the handler that was there before it.
// Construct on the connection's thread right after opening it; destroy before
// closing it.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display& display);
    ~X11ErrorTrap();
    X11ErrorTrap(X11ErrorTrap const&) = delete;
    X11ErrorTrap& operator=(X11ErrorTrap const&) = delete;

    // Round-trips so that the errors of every request sent so far have
    // arrived, then answers and forgets them. Blocks for one round trip.
    std::vector<X11Error> sync_and_take();
    // The errors that have arrived so far, without waiting for more.
    std::vector<X11Error> take_pending();

private:
    Display& m_display;
    std::vector<X11Error> m_errors;
};

}
