// A scriptable owner of the CLIPBOARD selection for tests, written against
// Xlib alone so that it shares nothing with the program's own owner.
//
//   tovrelin-clipboard-owner [--target NAME TEXT] [--hex NAME HEX] [--bytes NAME COUNT]
//                            [--refuse NAME] [--slow NAME MS] [--exit-after-ready]
//
// Targets are listed in TARGETS in the order given. --hex gives the bytes
// in hexadecimal; --bytes serves COUNT
// bytes (byte i is (i * 7) % 251) through INCR when large. --refuse lists a
// target but refuses to convert it; --slow answers it only after MS
// milliseconds. Prints "ready" once it owns the clipboard and "lost" when it
// loses it, then exits.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// One offered target: atom is interned after connecting, and delay_ms 0 means answer at once.
struct Target {
    std::string name;
    Atom atom = None;
    std::vector<unsigned char> data;
    bool refuse = false;
    int delay_ms = 0;
};

// An INCR transfer in progress; offset counts the bytes of data already sent.
struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    // Points into a Target; the targets vector is never resized after parsing, so the pointer
    // stays valid.
    std::vector<unsigned char> const* data;
    std::size_t offset;
};

// Data above 1 MiB goes through INCR, and each INCR chunk carries at most this many bytes.
constexpr std::size_t chunk_bytes = 1 << 20;

Target* find(std::vector<Target>& targets, std::string const& name)
{
    for (auto& target : targets)
        if (target.name == name)
            return &target;
    return nullptr;
}

// Repeated options for one name update the same target, which keeps its first place in TARGETS:
// "--target a x --slow a 50" gives one target a with text x and a 50 ms delay.
Target& add(std::vector<Target>& targets, std::string const& name)
{
    if (Target* existing = find(targets, name))
        return *existing;
    targets.push_back({ name, None, {}, false, 0 });
    return targets.back();
}

}

int main(int argc, char** argv)
{
    std::vector<Target> targets;
    bool exit_after_ready = false;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--exit-after-ready") {
            exit_after_ready = true;
            continue;
        }
        // --refuse takes a name only, every other option a name and a value; an option whose
        // values run past the end is rejected.
        int values = option == "--refuse" ? 1 : 2;
        if (i + values >= argc) {
            std::fprintf(stderr, "missing value after %s\n", option.c_str());
            return 2;
        }
        std::string name = argv[++i];
        std::string rest = values == 2 ? argv[++i] : "";
        if (option == "--target") {
            add(targets, name).data.assign(rest.begin(), rest.end());
        } else if (option == "--hex") {
            auto& target = add(targets, name);
            target.data.clear();
            // Pairs of hex digits become bytes and an odd last digit is dropped, e.g. "414" gives
            // the single byte 0x41.
            for (std::size_t k = 0; k + 1 < rest.size(); k += 2)
                target.data.push_back(static_cast<unsigned char>(std::stoi(rest.substr(k, 2), nullptr, 16)));
        } else if (option == "--bytes") {
            auto& target = add(targets, name);
            // For example bytes 0 to 3 are 0, 7, 14 and 21, and byte 36 is 252 % 251 = 1.
            std::size_t count = std::stoull(rest);
            target.data.resize(count);
            for (std::size_t k = 0; k < count; ++k)
                target.data[k] = static_cast<unsigned char>((k * 7) % 251);
        } else if (option == "--refuse") {
            add(targets, name).refuse = true;
        } else if (option == "--slow") {
            add(targets, name).delay_ms = std::stoi(rest);
        } else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open display\n");
        return 1;
    }
    // Ignoring every X error keeps the owner alive instead of letting Xlib's default handler exit,
    // e.g. when a requestor window disappears mid-transfer.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // Our window needs PropertyChangeMask for the timestamp event below; requestor windows get it
    // later, only for INCR.
    XSelectInput(display, window, PropertyChangeMask);
    Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    Atom targets_atom = XInternAtom(display, "TARGETS", False);
    Atom incr = XInternAtom(display, "INCR", False);
    Atom stamp = XInternAtom(display, "FIXTURE_STAMP", False);
    for (auto& target : targets)
        target.atom = XInternAtom(display, target.name.c_str(), False);

    // A server time for the ownership, from a property change.
    XChangeProperty(display, window, stamp, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    // Events arriving before the PropertyNotify are dropped.
    do
        XNextEvent(display, &event);
    while (event.type != PropertyNotify);
    // The event's server time, rather than CurrentTime, gives the ownership a real timestamp, as
    // ICCCM asks of owners.
    XSetSelectionOwner(display, clipboard, window, event.xproperty.time);
    if (XGetSelectionOwner(display, clipboard) != window) {
        std::fprintf(stderr, "could not own the clipboard\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    // Closing the display destroys the window, which ends the ownership and leaves the clipboard
    // unowned.
    if (exit_after_ready) {
        XCloseDisplay(display);
        return 0;
    }

    std::vector<Transfer> transfers;
    for (;;) {
        XNextEvent(display, &event);
        if (event.type == SelectionClear) {
            std::printf("lost\n");
            std::fflush(stdout);
            // Finish what is being sent before leaving.
            if (transfers.empty())
                break;
            // With transfers pending the loop keeps running; the branch below leaves once the last
            // one is done.
            continue;
        }
        // A requestor deleting its property is INCR's request for the next chunk; deletions on our
        // own window are ignored.
        if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete && event.xproperty.window != window) {
            for (auto it = transfers.begin(); it != transfers.end(); ++it) {
                if (it->requestor != event.xproperty.window || it->property != event.xproperty.atom)
                    continue;
                // Chunks are at most chunk_bytes, and at the end the length is 0; that empty
                // property ends the transfer. 2.5 MiB goes out as 1, 1 and 0.5 MiB, then 0 bytes.
                std::size_t length = std::min(chunk_bytes, it->data->size() - it->offset);
                XChangeProperty(display, it->requestor, it->property, it->type, 8, PropModeReplace, it->data->data() + it->offset, static_cast<int>(length));
                it->offset += length;
                // erase invalidates it, which is why the loop breaks right after.
                if (length == 0)
                    transfers.erase(it);
                XFlush(display);
                break;
            }
            // Leaves only once the clipboard is lost and nothing is still being sent.
            if (transfers.empty() && XGetSelectionOwner(display, clipboard) != window)
                break;
            continue;
        }
        if (event.type != SelectionRequest)
            continue;
        XSelectionRequestEvent const& request = event.xselectionrequest;
        XSelectionEvent reply {};
        reply.type = SelectionNotify;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;
        Atom property = request.property == None ? request.target : request.property;
        if (request.target == targets_atom) {
            // TARGETS lists itself first, then every target in command-line order, refused ones
            // included.
            std::vector<long> atoms { static_cast<long>(targets_atom) };
            for (auto const& target : targets)
                atoms.push_back(static_cast<long>(target.atom));
            XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
            reply.property = property;
        } else {
            for (auto& target : targets) {
                if (target.atom != request.target)
                    continue;
                // reply.property stays None, which the requestor sees as a failed conversion.
                if (target.refuse)
                    break;
                if (target.delay_ms > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(target.delay_ms));
                // Large data is announced by an INCR property holding the total size; the
                // requestor's deletion of it starts the chunk sequence above.
                if (target.data.size() > chunk_bytes) {
                    // We need the requestor's property deletions; event masks are kept per client,
                    // so this does not touch the requestor's own mask.
                    XSelectInput(display, request.requestor, PropertyChangeMask);
                    long size = static_cast<long>(target.data.size());
                    // The single INCR item is passed as a long because Xlib reads format-32 data
                    // from long arrays.
                    XChangeProperty(display, request.requestor, property, incr, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&size), 1);
                    transfers.push_back({ request.requestor, property, target.atom, &target.data, 0 });
                } else {
                    // Small data goes in one property whose type is the target atom itself.
                    XChangeProperty(display, request.requestor, property, target.atom, 8, PropModeReplace, target.data.data(), static_cast<int>(target.data.size()));
                }
                reply.property = property;
                break;
            }
        }
        // Every request is answered, refused or unknown ones with property None.
        XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(display);
    }
    XCloseDisplay(display);
    return 0;
}
