// A minimal clipboard manager for tests, written against Xlib alone: it owns
// CLIPBOARD_MANAGER and, when a clipboard owner asks it to SAVE_TARGETS,
// copies every target of CLIPBOARD, answers the owner, and once the
// clipboard has no owner left takes it and serves the saved copy.
//
//   tovrelin-clipboard-manager
//
// Prints "ready" once it owns CLIPBOARD_MANAGER, "saved N" after copying N
// targets, "serving" once it owns CLIPBOARD. Saved data is read in one piece
// (no INCR): enough for the short texts of the tests.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A copied target as the owner delivered it; format is the property format, and for format 32 the
// data holds one long per item, as Xlib returns it.
struct Saved {
    Atom target;
    Atom type;
    int format;
    std::vector<unsigned char> data;
};

// Waits for the SelectionNotify of our own conversion; other events are
// left out (nothing else is expected while the owner answers).
bool wait_for_notify(Display* display, Window window, Atom selection)
{
    // The owner gets 2 seconds to answer; silence counts as a failed conversion.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        XEvent event;
        // Only SelectionNotify events for our window are taken from the queue; the first one
        // decides, and a property of None means the owner refused.
        if (XCheckTypedWindowEvent(display, window, SelectionNotify, &event))
            return event.xselection.selection == selection && event.xselection.property != None;
        pollfd descriptor { ConnectionNumber(display), POLLIN, 0 };
        // Waits up to 10 ms on the X connection between checks instead of spinning.
        poll(&descriptor, 1, 10);
    }
    return false;
}

bool read_property(Display* display, Window window, Atom property, Saved& saved)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Deleting on read (True) empties FIXTURE_SAVED, so each conversion into it starts afresh; up
    // to 1 << 24 items are fetched in one call.
    if (XGetWindowProperty(display, window, property, 0, 1 << 24, True, AnyPropertyType, &type, &format, &count, &after, &data) != Success)
        return false;
    // count is in items, and Xlib hands back format-32 data as longs, so with 8-byte longs 3 atoms
    // take 24 bytes.
    std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
    saved.type = type;
    saved.format = format;
    saved.data.assign(data, data + count * unit);
    if (data)
        XFree(data);
    // A missing property comes back with type None even when the call succeeds; that counts as
    // failure.
    return type != None;
}

}

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open display\n");
        return 1;
    }
    // Ignoring every X error keeps the program alive, since Xlib's default handler exits, e.g.
    // when a requestor window is gone before the reply.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    // This unmapped 1×1 window is the owner of both selections and receives every conversion.
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    Atom manager = XInternAtom(display, "CLIPBOARD_MANAGER", False);
    Atom save_targets = XInternAtom(display, "SAVE_TARGETS", False);
    Atom targets_atom = XInternAtom(display, "TARGETS", False);
    // Every conversion from the owner lands in this single property on our window.
    Atom incoming = XInternAtom(display, "FIXTURE_SAVED", False);
    // These describe the selection rather than hold data. TARGETS is rebuilt from the saved list
    // when serving.
    std::vector<Atom> skipped { targets_atom, save_targets, XInternAtom(display, "MULTIPLE", False), XInternAtom(display, "TIMESTAMP", False) };

    // Ownership is read back because XSetSelectionOwner reports no failure.
    XSetSelectionOwner(display, manager, window, CurrentTime);
    if (XGetSelectionOwner(display, manager) != window) {
        std::fprintf(stderr, "could not own CLIPBOARD_MANAGER\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    std::vector<Saved> saved;
    bool serving = false;
    for (;;) {
        // Takes the clipboard once its owner has gone.
        if (!saved.empty() && !serving && XGetSelectionOwner(display, clipboard) == None) {
            XSetSelectionOwner(display, clipboard, window, CurrentTime);
            // serving is set only when the server confirms ownership; otherwise the next pass
            // tries again while the clipboard stays unowned.
            serving = XGetSelectionOwner(display, clipboard) == window;
            if (serving) {
                std::printf("serving\n");
                std::fflush(stdout);
            }
        }
        // Each idle wait lasts at most 10 ms, so the ownership check above runs often even with no
        // events.
        if (!XPending(display)) {
            pollfd descriptor { ConnectionNumber(display), POLLIN, 0 };
            poll(&descriptor, 1, 10);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        // A new owner took the clipboard, so the copy is dropped; otherwise the check at the top
        // would retake the clipboard whenever it became unowned again.
        if (event.type == SelectionClear && event.xselectionclear.selection == clipboard) {
            serving = false;
            saved.clear();
            continue;
        }
        if (event.type != SelectionRequest)
            continue;
        XSelectionRequestEvent const request = event.xselectionrequest;
        XSelectionEvent reply {};
        reply.type = SelectionNotify;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;
        // Requestors may send property None; the target atom is then used as the property name, as
        // ICCCM allows.
        Atom property = request.property == None ? request.target : request.property;

        // The reply goes out only after the whole copy, so the owner waits on it. Any target list
        // attached to the request is not read; everything in TARGETS is copied.
        if (request.selection == manager && request.target == save_targets) {
            std::vector<Saved> copy;
            XConvertSelection(display, clipboard, targets_atom, incoming, window, CurrentTime);
            Saved list {};
            // Only a format-32 TARGETS answer is used; on failure the reply keeps property None,
            // telling the owner the save failed, and the earlier copy stays.
            if (wait_for_notify(display, window, clipboard) && read_property(display, window, incoming, list) && list.format == 32) {
                auto const* atoms = reinterpret_cast<long const*>(list.data.data());
                for (std::size_t i = 0; i < list.data.size() / sizeof(long); ++i) {
                    Atom target = static_cast<Atom>(atoms[i]);
                    bool skip = false;
                    for (Atom meta : skipped)
                        skip = skip || meta == target;
                    if (skip)
                        continue;
                    // Targets are fetched one at a time, each answer awaited before the next,
                    // because all of them share one property.
                    XConvertSelection(display, clipboard, target, incoming, window, CurrentTime);
                    Saved item { target, None, 8, {} };
                    // A target that fails or times out is left out; the others are still saved.
                    if (wait_for_notify(display, window, clipboard) && read_property(display, window, incoming, item))
                        copy.push_back(std::move(item));
                }
                saved = std::move(copy);
                reply.property = property;
                std::printf("saved %zu\n", saved.size());
                std::fflush(stdout);
            }
        } else if (request.selection == clipboard && serving) {
            if (request.target == targets_atom) {
                // TARGETS is answered with itself first, then the saved targets in the owner's
                // order.
                std::vector<long> atoms { static_cast<long>(targets_atom) };
                for (auto const& item : saved)
                    atoms.push_back(static_cast<long>(item.target));
                XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
                reply.property = property;
            } else {
                for (auto const& item : saved) {
                    if (item.target != request.target)
                        continue;
                    // Turns the byte size back into an item count with the same long-sized unit
                    // for format 32, e.g. 24 bytes on 8-byte longs are 3 items.
                    std::size_t unit = item.format == 32 ? sizeof(long) : static_cast<std::size_t>(item.format / 8);
                    XChangeProperty(display, request.requestor, property, item.type, item.format, PropModeReplace, item.data.data(), static_cast<int>(item.data.size() / unit));
                    reply.property = property;
                    break;
                }
            }
        }
        // Each request gets a SelectionNotify, with property None when it was not handled or
        // failed, so requestors do not wait out a time-out.
        XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(display);
    }
}
