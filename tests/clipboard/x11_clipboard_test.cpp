// The clipboard owner against real X clients: xclip as an independent peer
// and the scriptable owner fixture.
#include "child_process.h"
#include "clipboard/clipboard_feature.h"
#include "platform/linux/x11_clipboard.h"

#include <gtest/gtest.h>

// After GoogleTest: Xlib's None macro would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <memory>

using namespace tovrelin;
using namespace tovrelin::platform;
using tovrelin::test::ChildProcess;
using tovrelin::test::run_program;
using tovrelin::test::wait_until;

namespace {

std::string xclip_read(std::string const& target)
{
    // A failure yields a marker string, so any comparison with real data fails visibly.
    auto result = run_program({ "xclip", "-selection", "clipboard", "-o", "-t", target });
    return result.status == 0 ? result.output : "<xclip failed>";
}

// xclip serving one target in the foreground until it loses the clipboard.
std::unique_ptr<ChildProcess> xclip_write(std::string const& target, std::string const& data)
{
    // -quiet keeps xclip in the foreground, so it runs until another client takes the clipboard.
    auto child = std::make_unique<ChildProcess>(std::vector<std::string> { "xclip", "-selection", "clipboard", "-quiet", "-i", "-t", target });
    child->write(data);
    child->close_input();
    // Waits until the clipboard reads back as the data, so xclip owns it before the test goes on.
    EXPECT_TRUE(wait_until([&] { return xclip_read(target) == data; })) << "xclip did not take the clipboard";
    return child;
}

std::unique_ptr<ChildProcess> fixture_owner(std::vector<std::string> arguments)
{
    // The fixture program comes first, followed by its arguments.
    arguments.insert(arguments.begin(), TOVRELIN_CLIPBOARD_OWNER);
    auto child = std::make_unique<ChildProcess>(std::move(arguments));
    // The fixture prints "ready" before the test goes on; a different line fails the expectation.
    EXPECT_EQ(child->read_line(), "ready");
    return child;
}

std::vector<std::uint8_t> pattern_bytes(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7) % 251);
    return bytes;
}

std::vector<std::uint8_t> bytes_of(std::string const& text) { return { text.begin(), text.end() }; }

std::vector<std::string> targets_of(ClipboardSnapshot const& snapshot)
{
    std::vector<std::string> names;
    for (auto const& item : snapshot.items)
        names.push_back(item.target);
    return names;
}

bool clipboard_has_owner()
{
    Display* display = XOpenDisplay(nullptr);
    // Opens its own connection and asks the server whether any window owns CLIPBOARD.
    Window owner = XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False));
    XCloseDisplay(display);
    return owner != None;
}

// Leaves the clipboard without owner: the fixture owns it, then exits.
void empty_the_clipboard()
{
    auto owner = fixture_owner({ "--exit-after-ready" });
    owner->wait();
    // The server drops the owner only once the fixture has gone, so the test polls for it.
    ASSERT_TRUE(wait_until([] { return !clipboard_has_owner(); }));
}

class X11ClipboardTest : public testing::Test {
protected:
    // Each test gets a fresh clipboard with the default limits.
    std::unique_ptr<Clipboard> clipboard = linux_x11::make_clipboard();
};

TEST_F(X11ClipboardTest, TextAndHtmlReachXclip)
{
    std::string text = "Bonjour «monde» 😀\nligne 2";
    std::string html = "<b>Bonjour</b> «monde»";
    auto before = clipboard->sequence();
    ASSERT_TRUE(before);
    auto written = clipboard->write_text({ text, html, std::string("{\\rtf1 x}") });
    ASSERT_TRUE(written) << written.error();
    // The write returns the new change count, above the one before and equal to what sequence()
    // now reports.
    EXPECT_GT(*written, *before);
    EXPECT_EQ(clipboard->sequence(), *written);

    EXPECT_EQ(xclip_read("UTF8_STRING"), text);
    EXPECT_EQ(xclip_read("text/plain;charset=utf-8"), text);
    EXPECT_EQ(xclip_read("text/html"), html);
    EXPECT_EQ(xclip_read("text/rtf"), "{\\rtf1 x}");
    std::string targets = xclip_read("TARGETS");
    // STRING is offered though only UTF-8 text, HTML and RTF were given.
    for (char const* name : { "TARGETS", "UTF8_STRING", "STRING", "text/html", "text/rtf" })
        EXPECT_NE(targets.find(name), std::string::npos) << name << " missing in " << targets;
}

TEST_F(X11ClipboardTest, LargeTextIsServedByIncr)
{
    // A little over 3 MiB, with letters every 97 bytes so a lost or reordered chunk shows.
    std::string text(3 * 1024 * 1024 + 17, 'x');
    for (std::size_t i = 0; i < text.size(); i += 97)
        text[i] = static_cast<char>('a' + (i % 26));
    ASSERT_TRUE(clipboard->write_text({ text, std::nullopt, std::nullopt }));
    EXPECT_EQ(xclip_read("UTF8_STRING"), text);
}

TEST_F(X11ClipboardTest, CopyTextOfEmptyTextLeavesEmptyText)
{
    ASSERT_TRUE(clipboard::copy_text_to_clipboard(*clipboard, "plein"));
    ASSERT_TRUE(clipboard::copy_text_to_clipboard(*clipboard, ""));
    EXPECT_EQ(xclip_read("UTF8_STRING"), "");
    // The empty write must also drop the HTML target left by the earlier write.
    EXPECT_EQ(xclip_read("TARGETS").find("text/html"), std::string::npos);
}

struct PeerCase {
    char const* name;
    char const* target;
    std::string data;
};

void PrintTo(PeerCase const& value, std::ostream* out)
{
    *out << value.name;
}

class XclipRoundTrip : public X11ClipboardTest, public testing::WithParamInterface<PeerCase> {};

// What xclip owns is read, replaced by our text and put back for xclip to
// read again.
TEST_P(XclipRoundTrip, SnapshotOfXclipIsRestored)
{
    auto const& c = GetParam();
    auto xclip = xclip_write(c.target, c.data);
    auto snapshot = clipboard->snapshot();
    EXPECT_TRUE(snapshot.complete);
    bool found = false;
    for (auto const& item : snapshot.items)
        if (item.target == c.target) {
            found = true;
            EXPECT_EQ(item.data, bytes_of(c.data));
            // 8 is the item's property format, meaning 8-bit units.
            EXPECT_EQ(item.format, 8);
        }
    ASSERT_TRUE(found) << c.target;
    auto written = clipboard->write_text({ "dictée", std::nullopt, std::nullopt });
    ASSERT_TRUE(written);
    // xclip exits once it loses the clipboard; a zero wait polls without blocking.
    EXPECT_TRUE(wait_until([&] { return xclip->wait(std::chrono::milliseconds(0)).has_value(); })) << "xclip kept the clipboard";
    // The restore is given the count our write returned, and nobody has written since.
    EXPECT_TRUE(clipboard->restore(snapshot, *written));
    EXPECT_EQ(xclip_read(c.target), c.data);
}

INSTANTIATE_TEST_SUITE_P(Cases, XclipRoundTrip, testing::Values(PeerCase { "text", "UTF8_STRING", "de xclip «é» 😀\nfin" }, PeerCase { "html", "text/html", "<i>de xclip</i> «é» 😀" }),
    [](auto const& param_info) { return std::string(param_info.param.name); });

TEST_F(X11ClipboardTest, SnapshotAndRestoreAreByteExactInTargetOrder)
{
    std::string binary("\x00\x01\xFF\xFEz\x00", 6);
    // Text, hex-given bytes, a 3145739-byte pattern and more text, in this order, which the
    // snapshot must keep.
    auto owner = fixture_owner({ "--target", "text/plain;charset=utf-8", "é ü 😀", "--hex", "application/x-tovrelin-test", "0001fffe7a00",
        "--bytes", "image/png", "3145739", "--target", "UTF8_STRING", "é ü 😀" });
    auto snapshot = clipboard->snapshot();
    ASSERT_TRUE(snapshot.complete);
    ASSERT_EQ(targets_of(snapshot), (std::vector<std::string> { "text/plain;charset=utf-8", "application/x-tovrelin-test", "image/png", "UTF8_STRING" }));
    EXPECT_EQ(snapshot.items[1].data, bytes_of(binary));
    EXPECT_EQ(snapshot.items[2].data, pattern_bytes(3145739));
    EXPECT_EQ(snapshot.items[2].type, "image/png");

    auto written = clipboard->write_text({ "dictée", std::nullopt, std::nullopt });
    ASSERT_TRUE(written);
    // The fixture prints "lost" once our write takes the clipboard from it.
    EXPECT_EQ(owner->read_line(), "lost");
    EXPECT_TRUE(clipboard->restore(snapshot, *written));

    EXPECT_EQ(xclip_read("UTF8_STRING"), "é ü 😀");
    EXPECT_EQ(xclip_read("application/x-tovrelin-test"), binary);
    std::string png = xclip_read("image/png");
    EXPECT_EQ(std::vector<std::uint8_t>(png.begin(), png.end()), pattern_bytes(3145739));
    // Read again through the X server from our own owner, it is the same.
    owner.reset();
    auto again = clipboard->snapshot();
    ASSERT_TRUE(again.complete);
    // Now served by our own owner, a second snapshot gives the same items.
    EXPECT_EQ(again.items, snapshot.items);
}

struct IncompleteCase {
    char const* name;
    std::vector<std::string> arguments;
};

void PrintTo(IncompleteCase const& value, std::ostream* out)
{
    *out << value.name;
}

class IncompleteSnapshot : public X11ClipboardTest, public testing::WithParamInterface<IncompleteCase> {};

TEST_P(IncompleteSnapshot, IsNotComplete)
{
    auto owner = fixture_owner(GetParam().arguments);
    auto snapshot = clipboard->snapshot();
    EXPECT_FALSE(snapshot.complete);
    // Nothing incomplete is ever put back.
    auto written = clipboard->write_text({ "dictée", std::nullopt, std::nullopt });
    ASSERT_TRUE(written);
    // The restore is refused, and our dictated text stays.
    EXPECT_FALSE(clipboard->restore(snapshot, *written));
    EXPECT_EQ(xclip_read("UTF8_STRING"), "dictée");
}

// A refused target, a slow target and 64 MiB plus one more byte each leave the snapshot
// incomplete.
INSTANTIATE_TEST_SUITE_P(Cases, IncompleteSnapshot, testing::Values(IncompleteCase { "refused_target", { "--target", "UTF8_STRING", "a", "--target", "text/html", "<b>a</b>", "--refuse", "text/html" } }, IncompleteCase { "slow_target", { "--target", "UTF8_STRING", "a", "--target", "text/html", "<b>a</b>", "--slow", "text/html", "2500" } }, IncompleteCase { "over_the_cap", { "--bytes", "application/octet-stream", "67108864", "--target", "UTF8_STRING", "x" } }),
    [](auto const& param_info) { return std::string(param_info.param.name); });

// What is checked is the size accounting at the cap, not the speed: 64 MiB
// through INCR on a loaded machine outlasts the product's four seconds, so
// this clipboard gets bounds no machine reaches.
TEST_F(X11ClipboardTest, SnapshotAtTheCapIsComplete)
{
    // 67108863 bytes plus the one-byte text equal clipboard_snapshot_limit_bytes, as the last
    // assertion checks.
    auto owner = fixture_owner({ "--bytes", "application/octet-stream", "67108863", "--target", "UTF8_STRING", "x" });
    auto patient = linux_x11::make_clipboard({ std::chrono::minutes(5), std::chrono::minutes(1) });
    auto snapshot = patient->snapshot();
    EXPECT_TRUE(snapshot.complete);
    ASSERT_EQ(snapshot.items.size(), 2u);
    EXPECT_EQ(snapshot.items[0].data.size() + snapshot.items[1].data.size(), clipboard_snapshot_limit_bytes);
}

TEST_F(X11ClipboardTest, AnotherWriterAfterUsMakesRestoreDoNothing)
{
    auto owner = fixture_owner({ "--target", "UTF8_STRING", "avant" });
    auto snapshot = clipboard->snapshot();
    ASSERT_TRUE(snapshot.complete);
    auto written = clipboard->write_text({ "dictée", std::nullopt, std::nullopt });
    ASSERT_TRUE(written);
    auto xclip = xclip_write("UTF8_STRING", "écrit par un autre");
    // A copy by someone else after our write makes the restore refuse, and the other copy stays.
    EXPECT_FALSE(clipboard->restore(snapshot, *written));
    EXPECT_EQ(xclip_read("UTF8_STRING"), "écrit par un autre");
}

// A client whose time stamp predates our snapshot but whose request to own
// the clipboard comes after it: the server's time test lets both it and a
// write as of the snapshot through, so only the change count can keep its copy.
TEST_F(X11ClipboardTest, AWriteAsOfTheSnapshotNeverReplacesACopyMadeAfterIt)
{
    auto owner = fixture_owner({ "--target", "UTF8_STRING", "avant" });
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // Changing a property on its own window makes the server send a PropertyNotify carrying a
    // server time, which is earlier than the snapshot taken next.
    XSelectInput(display, window, PropertyChangeMask);
    Atom stamp = XInternAtom(display, "TOVRELIN_TEST_STAMP", False);
    XChangeProperty(display, window, stamp, XA_STRING, 8, PropModeReplace, nullptr, 0);
    XEvent event;
    do
        XNextEvent(display, &event);
    while (event.type != PropertyNotify);
    Time early = event.xproperty.time;

    auto snapshot = clipboard->snapshot();
    ASSERT_TRUE(snapshot.complete);
    Atom selection = XInternAtom(display, "CLIPBOARD", False);
    // Ownership is claimed after the snapshot but stamped with the earlier time.
    XSetSelectionOwner(display, selection, window, early);
    ASSERT_EQ(XGetSelectionOwner(display, selection), window);

    // The write is stamped as of the snapshot; it must fail and leave the other window as owner.
    auto written = clipboard->write_text({ "dictée", std::nullopt, std::nullopt, ClipboardHistory::Allow, snapshot.taken_at });
    EXPECT_FALSE(written);
    EXPECT_EQ(XGetSelectionOwner(display, selection), window);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

TEST_F(X11ClipboardTest, EmptyClipboardRoundTrip)
{
    empty_the_clipboard();
    auto snapshot = clipboard->snapshot();
    EXPECT_TRUE(snapshot.complete);
    EXPECT_TRUE(snapshot.items.empty());
    auto written = clipboard->write_text({ "dictée", std::nullopt, std::nullopt });
    ASSERT_TRUE(written);
    // Restoring an empty snapshot succeeds by leaving the clipboard without an owner.
    EXPECT_TRUE(clipboard->restore(snapshot, *written));
    EXPECT_FALSE(clipboard_has_owner());
}

TEST(ClipboardManager, TakesTheContentWhenTheOwnerEnds)
{
    // The manager fixture prints "ready" before the test writes.
    ChildProcess manager({ TOVRELIN_CLIPBOARD_MANAGER });
    ASSERT_EQ(manager.read_line(), "ready");
    std::string text = "à garder 😀";
    std::string html = "<b>à garder</b>";
    {
        auto clipboard = linux_x11::make_clipboard();
        ASSERT_TRUE(clipboard->write_text({ text, html, std::nullopt }));
        // Ending the owner hands the content over.
    }
    // The manager reports "saved" with a count that must not be 0, then "serving" once it offers
    // the content.
    auto saved = manager.read_line();
    ASSERT_TRUE(saved && saved->starts_with("saved ") && *saved != "saved 0") << saved.value_or("no answer");
    EXPECT_EQ(manager.read_line(), "serving");
    EXPECT_EQ(xclip_read("UTF8_STRING"), text);
    EXPECT_EQ(xclip_read("text/html"), html);
}

}
