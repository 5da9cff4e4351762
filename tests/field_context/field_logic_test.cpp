/*
 * Covers the pure functions behind field capture with no desktop involved: cutting titles in
 * UTF-16 units, executable names from image paths, application names from desktop entries, field
 * text split at the caret, the check that an insertion landed, splicing, field kinds, URL hosts,
 * browser names, and the context built from a snapshot. Each table-driven suite names its rows
 * through PrintTo or a name generator, so a failure points at its row.
 */
#include "field_context/application_name.h"
#include "field_context/field_context.h"
#include "field_context/field_snapshot.h"
#include "field_context/foreground_target.h"
#include "text/utf16.h"
#include "platform/linux/xdg_application_catalog.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

using namespace tovrelin;
using namespace tovrelin::field_context;
using platform::ElementDescription;
using platform::ElementRole;

namespace {

constexpr char const* smile = "\xF0\x9F\x98\x80"; // U+1F600, two UTF-16 units

TEST(ForegroundTarget, TitleIsCutAt511Units)
{
    std::string long_title(600, 't');
    // 600 single-unit characters keep the first 511.
    EXPECT_EQ(text::first_utf16_units(long_title, title_limit_units), std::string(511, 't'));
    // A pair cut at the limit leaves U+FFFD for its high half.
    std::string astral_at_limit = std::string(510, 'x') + smile + "tail";
    // Units 1 to 510 are 'x' and unit 511 would be the first half of the pair, so the result is
    // 510 'x' and one replacement character, with nothing of "tail".
    EXPECT_EQ(text::first_utf16_units(astral_at_limit, title_limit_units), std::string(510, 'x') + "\xEF\xBF\xBD");
}

struct PathCase {
    char const* path;
    std::optional<std::string> executable;
};

void PrintTo(PathCase const& value, std::ostream* out)
{
    *out << value.path;
}

class ExecutableOfPath : public testing::TestWithParam<PathCase> {};

TEST_P(ExecutableOfPath, TakesTheLastComponent)
{
    EXPECT_EQ(executable_of_image_path(GetParam().path), GetParam().executable);
}

// Both backslash and slash separate components; a trailing separator or an empty path gives no
// executable; a path with no separator is its own name; case is kept.
INSTANTIATE_TEST_SUITE_P(Cases, ExecutableOfPath, testing::Values(PathCase { "C:\\Program Files\\App\\app.exe", "app.exe" }, PathCase { "/usr/lib/firefox-esr/firefox-esr", "firefox-esr" }, PathCase { "/opt/Mixed/Case.Bin", "Case.Bin" }, PathCase { "/usr/bin/", std::nullopt }, PathCase { "", std::nullopt }, PathCase { "plain", "plain" }));

TEST(FocusedApplication, SerialisesBothKeysInOrderAndNeverNamesTheTitle)
{
    CapturedTarget target;
    target.title = "*notes.txt - Éditeur";
    target.application = "Éditeur";
    // The name comes from the application field, never from the title; executable stays null until
    // it is set, and the keys come out as name, then executable.
    EXPECT_EQ(focused_application_of_target(target).to_json().dump(), R"({"name":"Éditeur","executable":null})");
    target.executable = "gedit";
    EXPECT_EQ(focused_application_of_target(target).to_json().dump(), R"({"name":"Éditeur","executable":"gedit"})");
}

struct NameCase {
    char const* name;
    std::optional<platform::WindowClass> window_class;
    std::optional<std::string> executable;
    std::string expected;
};

void PrintTo(NameCase const& c, std::ostream* out) { *out << c.name; }

class ApplicationName : public testing::TestWithParam<NameCase> {};

TEST_P(ApplicationName, ComesFromTheProgram)
{
    // Four entries stand in for the installed application catalogue.
    std::vector<platform::DesktopEntry> const entries {
        { "org.xfce.mousepad", "Mousepad", "org.xfce.mousepad", "", "mousepad", "" },
        { "firefox-esr", "Firefox ESR", "firefox-esr", "Firefox-esr", "firefox-esr", "" },
        { "libreoffice-writer", "LibreOffice Writer", "libreoffice-writer", "libreoffice-writer", "libreoffice", "" },
        { "kate", "Kate", "kate", "", "kate", "kate" },
    };
    EXPECT_EQ(application_name(entries, GetParam().window_class, GetParam().executable), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplicationName,
    testing::Values(NameCase { "DeclaredWindowClass", platform::WindowClass { "Navigator", "firefox-esr" }, "firefox-esr", "Firefox ESR" },
        NameCase { "DeclaredClassBeforeTheExecutable", platform::WindowClass { "libreoffice", "libreoffice-writer" }, "soffice.bin", "LibreOffice Writer" },
        NameCase { "EntryIdIsTheClass", platform::WindowClass { "kate", "Kate" }, std::nullopt, "Kate" },
        NameCase { "LastComponentOfAReverseDomainId", platform::WindowClass { "mousepad", "Mousepad" }, "mousepad", "Mousepad" },
        NameCase { "EntryStartingTheExecutable", platform::WindowClass { "", "" }, "mousepad", "Mousepad" },
        NameCase { "TheClassWithoutAnEntry", platform::WindowClass { "xterm", "XTerm" }, "xterm", "XTerm" },
        NameCase { "TheInstanceWithoutAClass", platform::WindowClass { "tool", "" }, "tool", "tool" },
        NameCase { "TheExecutableWithoutAClass", std::nullopt, "my-editor", "my-editor" },
        NameCase { "NothingKnown", std::nullopt, std::nullopt, "" }),
    [](auto const& param_info) { return std::string(param_info.param.name); });

TEST(DesktopEntry, ReadsItsOwnGroupOnly)
{
    // Only keys inside [Desktop Entry] are read, so the action group's Name and Exec are not
    // taken; Name[fr] does not replace Name. exec_program comes out as "notes" from "env LANG=C",
    // a quoted full path and %U.
    auto entry = platform::linux_xdg::parse_desktop_entry("org.example.notes",
        "# comment\n[Desktop Entry]\nType=Application\nName=Notes\nName[fr]=Carnet\nIcon=notes\nExec=env LANG=C \"/opt/notes/bin/notes\" %U\n"
        "StartupWMClass=NotesApp\n[Desktop Action new]\nName=New note\nExec=other\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "Notes");
    EXPECT_EQ(entry->icon, "notes");
    EXPECT_EQ(entry->exec_program, "notes");
    EXPECT_EQ(entry->startup_wm_class, "NotesApp");
    // Hidden=true and a Type other than Application each give no entry.
    EXPECT_FALSE(platform::linux_xdg::parse_desktop_entry("hidden", "[Desktop Entry]\nType=Application\nName=H\nHidden=true\n"));
    EXPECT_FALSE(platform::linux_xdg::parse_desktop_entry("link", "[Desktop Entry]\nType=Link\nName=L\nURL=https://example.org\n"));
}

struct ReadingCase {
    char const* name;
    platform::FieldTextReading reading;
    FieldText expected;
};

void PrintTo(ReadingCase const& value, std::ostream* out)
{
    *out << value.name;
}

class FieldTextOfReading : public testing::TestWithParam<ReadingCase> {};

TEST_P(FieldTextOfReading, SplitsAtTheCaret)
{
    EXPECT_EQ(field_text_of_reading(GetParam().reading), GetParam().expected);
}

// The reading holds caret and selection in UTF-16 units. The split is at the selection's start
// when there is one, else at the caret, clamped to the text: "Bonjour" with 3-7 gives "Bon" and
// "jour"; caret 9 in "ab" becomes 2; a selection of spaces is dropped but still moves the split to
// 1; caret 3 after "x" and the astral pair counts that pair as two units.
INSTANTIATE_TEST_SUITE_P(Cases, FieldTextOfReading, testing::Values(ReadingCase { "caret_at_end", { "Bonjour", 7, std::nullopt }, { "Bonjour", "", 7, std::nullopt } }, ReadingCase { "selection_counts_from_its_start", { "Bonjour", 7, std::pair<std::size_t, std::size_t> { 3, 7 } }, { "Bon", "jour", 3, "jour" } }, ReadingCase { "blank_selection_is_none", { "a   b", 4, std::pair<std::size_t, std::size_t> { 1, 4 } }, { "a", "   b", 1, std::nullopt } }, ReadingCase { "caret_clamped", { "ab", 9, std::nullopt }, { "ab", "", 2, std::nullopt } }, ReadingCase { "astral_before_caret", { std::string("x") + smile + "y", 3, std::nullopt }, { std::string("x") + smile, "y", 3, std::nullopt } }),
    [](auto const& param_info) { return std::string(param_info.param.name); });

struct LandingCase {
    char const* old_before;
    char const* new_before;
    char const* inserted;
    bool landed;
};

void PrintTo(LandingCase const& value, std::ostream* out)
{
    *out << '"' << value.old_before << "\" then \"" << value.new_before << '"';
}

class InsertionLanded : public testing::TestWithParam<LandingCase> {};

TEST_P(InsertionLanded, Rule)
{
    auto const& c = GetParam();
    EXPECT_EQ(insertion_landed(c.old_before, c.new_before, c.inserted), c.landed);
}

// The rows show line endings compared loosely (\r\n lands as "\n"; "b\nc" matches "b\rc"), an
// empty insertion not landing, and an unchanged text not landing even when it ends with the
// insertion.
INSTANTIATE_TEST_SUITE_P(Cases, InsertionLanded, testing::Values(LandingCase { "Bonjour", "Bonjour tout", " tout", true }, LandingCase { "Bonjour", "Bonjour", "jour", false }, LandingCase { "a", "ab", "", false }, LandingCase { "x", "x", "\r\n", false }, LandingCase { "x", "x\n", "\r\n", true }, LandingCase { "", "ab\rc", "b\nc", true },
                                                     // Only the end counts: a shorter text that ends with the insertion lands.
                                                     LandingCase { "abc", "ab", "b", true }));

TEST(SpliceFieldValue, ReplacesUnitsClamped)
{
    // Offsets are UTF-16 units: "Bonjour" units 3 to 6 become "soir"; a start past the end
    // appends; units 1-2 cover the astral pair, which is replaced whole.
    EXPECT_EQ(splice_field_value("Bonjour", 3, 4, "soir"), "Bonsoir");
    EXPECT_EQ(splice_field_value("abc", 10, 2, "d"), "abcd");
    EXPECT_EQ(splice_field_value(std::string("a") + smile + "b", 1, 2, "c"), "acb");
}

// Defaults: single line, editable, no attributes.
ElementDescription element(ElementRole role, bool multi_line = false, bool editable = true, std::vector<std::pair<std::string, std::string>> attributes = {})
{
    ElementDescription description;
    description.role = role;
    description.multi_line = multi_line;
    description.editable = editable;
    description.attributes = std::move(attributes);
    return description;
}

struct KindCase {
    char const* name;
    ElementDescription element;
    bool line_break;
    FieldKind kind;
};

void PrintTo(KindCase const& value, std::ostream* out)
{
    *out << value.name;
}

class FieldKindOf : public testing::TestWithParam<KindCase> {};

TEST_P(FieldKindOf, FirstRuleThatApplies)
{
    EXPECT_EQ(field_kind_of(GetParam().element, GetParam().line_break), GetParam().kind);
}

// From the rows: a searchbox in xml-roles, in any case and with spaces trimmed, wins over
// everything; a computed searchbox counts only when xml-roles names no other role; documents,
// multi-line entries, text views and entries with a line break are text areas; a plain entry or an
// editable section is a text field; anything else stays unknown, even with a line break.
INSTANTIATE_TEST_SUITE_P(Cases, FieldKindOf, testing::Values(KindCase { "searchbox_in_mixed_case_wins", element(ElementRole::Document, true, true, { { "tag", "input" }, { "xml-roles", " SearchBox " } }), true, FieldKind::Search }, KindCase { "computed_searchbox", element(ElementRole::Entry, false, true, { { "computed-role", "searchbox" } }), false, FieldKind::Search }, KindCase { "author_role_before_computed_role", element(ElementRole::Entry, false, true, { { "computed-role", "searchbox" }, { "xml-roles", "textbox" } }), false, FieldKind::TextField }, KindCase { "document", element(ElementRole::Document), false, FieldKind::TextArea }, KindCase { "multi_line_entry", element(ElementRole::Entry, true), false, FieldKind::TextArea }, KindCase { "entry_with_line_break", element(ElementRole::Entry), true, FieldKind::TextArea }, KindCase { "entry", element(ElementRole::Entry), false, FieldKind::TextField }, KindCase { "text_view", element(ElementRole::TextView, true), false, FieldKind::TextArea }, KindCase { "editable_section", element(ElementRole::Section, false, true), false, FieldKind::TextField }, KindCase { "plain_section", element(ElementRole::Section, false, false), false, FieldKind::Unknown }, KindCase { "other_with_line_break", element(ElementRole::Other), true, FieldKind::Unknown }),
    [](auto const& param_info) { return std::string(param_info.param.name); });

struct HostCase {
    char const* address;
    std::optional<std::string> host;
};

void PrintTo(HostCase const& value, std::ostream* out)
{
    *out << value.address;
}

class UrlHost : public testing::TestWithParam<HostCase> {};

TEST_P(UrlHost, OfAddress)
{
    EXPECT_EQ(url_host_of_address(GetParam().address), GetParam().host);
}

// The host is lowercased with its trailing dot dropped; spaces, credentials, port, path, query and
// fragment are ignored; scheme case and slashes don't matter; IPv6 keeps its brackets. Non-http
// schemes, empty or dot-only hosts, hosts with spaces and an out-of-range port such as 99999 give
// none.
INSTANTIATE_TEST_SUITE_P(Cases, UrlHost, testing::Values(HostCase { "https://Mail.Example.COM./inbox", "mail.example.com" }, HostCase { "  http://user:pw@host.test:8080/x?y#z ", "host.test" }, HostCase { "HTTPS:example.org", "example.org" }, HostCase { "https://[::1]:443/", "[::1]" }, HostCase { "file:///home/a.html", std::nullopt }, HostCase { "about:blank", std::nullopt }, HostCase { "https://", std::nullopt }, HostCase { "https://.../", std::nullopt }, HostCase { "https://bad host/", std::nullopt }, HostCase { "https://host:99999/", std::nullopt }, HostCase { "not a url", std::nullopt }));

TEST(Browsers, NamesIgnoreCase)
{
    EXPECT_TRUE(is_browser_executable("firefox-esr"));
    EXPECT_TRUE(is_browser_executable("CHROMIUM"));
    EXPECT_FALSE(is_browser_executable("gedit"));
}

FocusedFieldSnapshot snapshot_with(std::string before, std::string after, std::optional<std::string> selection)
{
    FocusedFieldSnapshot snapshot;
    snapshot.description = element(ElementRole::Entry);
    // FieldText in order before, after, caret, selection; the caret stays at 0 here.
    snapshot.text = { std::move(before), std::move(after), 0, std::move(selection) };
    return snapshot;
}

TEST(FieldContextOfSnapshot, CutsTextsInCharacters)
{
    std::string before;
    // 2000 code points alternating "a" and the astral character. The prefix keeps the last 512
    // code points, not bytes; the suffix keeps the first 512; the selection keeps its first 512
    // including the leading space; the JSON keys follow the shown order.
    for (int i = 0; i < 2000; ++i)
        before += i % 2 ? smile : "a";
    auto context = field_context_of_snapshot(snapshot_with(before, std::string(600, 's'), " " + std::string(599, 'z')), std::nullopt);
    EXPECT_EQ(text::code_point_count(context.prefix), 512u);
    EXPECT_EQ(context.prefix, text::last_code_points(before, 512));
    EXPECT_EQ(context.suffix, std::string(512, 's'));
    EXPECT_EQ(context.selection, " " + std::string(511, 'z'));
    EXPECT_EQ(context.kind, FieldKind::TextField);
    EXPECT_EQ(context.to_json().dump(), Json({ { "prefix", context.prefix }, { "suffix", context.suffix }, { "isSecure", false }, { "selection", *context.selection }, { "fieldKind", "textField" }, { "urlHost", nullptr } }).dump());
}

TEST(FieldContextOfSnapshot, BlankSelectionIsNullAndLineBreakMakesTextArea)
{
    // A selection of only spaces and a newline becomes null, a line break in the text after the
    // caret turns an Entry into a text area, and the host comes from the given address.
    auto context = field_context_of_snapshot(snapshot_with("", "x\ny", std::string(" \n ")), std::string("https://Example.org./"));
    EXPECT_EQ(context.selection, std::nullopt);
    EXPECT_EQ(context.kind, FieldKind::TextArea);
    EXPECT_EQ(context.url_host, "example.org");
}

TEST(FieldContextOfSnapshot, PasswordFieldHasTheFixedAnswer)
{
    // A password field gives the fixed answer: no text and no URL host, even though the snapshot
    // holds text and an address is given.
    auto snapshot = snapshot_with("secret", "", std::nullopt);
    snapshot.is_password = true;
    EXPECT_EQ(field_context_of_snapshot(snapshot, std::string("https://bank.test/")).to_json().dump(),
        R"({"prefix":"","suffix":"","isSecure":true,"selection":null,"fieldKind":"secure","urlHost":null})");
}

}
