/*
 * Tests text insertion into a captured target against a fake desktop, with no real display or
 * waiting. The context's pause callback goes to the fake's pause and its clock to the fake's now,
 * so the sum of recorded pauses is how the tests measure time. Each test builds a Scene, runs
 * insert_text_into_target, reinsert_text or press_enter, and checks the answer, the field text,
 * the typed strings, the paste chords, the clipboard items and the pauses. The fake's on_pause and
 * on_snapshot hooks let a test make a window change or another program copy in the middle of an
 * insertion. The RememberedTargetSlot links insertion to press_enter: a verified insertion leaves
 * a target there that one Enter press may use.
 */
#include "fake_desktop.h"
#include "insertion/enter_key.h"
#include "insertion/insertion.h"
#include "insertion/typeable_text.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace tovrelin;
using namespace tovrelin::insertion;
using namespace std::chrono_literals;
using tovrelin::test::FakeDesktop;

namespace tovrelin::insertion {
// Declared in the result's own namespace so googletest finds it by argument-dependent lookup and
// prints a failing InsertionResult as its JSON.
void PrintTo(InsertionResult const& result, std::ostream* out) { *out << result.to_json().dump(); }
}

namespace {

// Members are initialized in declaration order, so world and remembered must stay above context,
// and every window and field id must stay below world.
struct Scene {
    FakeDesktop world;
    RememberedTargetSlot remembered;
    // The lambdas capture this, so a copied or moved Scene would still pause and read the clock of
    // the original world.
    InsertionContext context { world.desktop(), remembered, [this](std::chrono::milliseconds pause) { world.pause(pause); }, [this] { return world.now(); } };
    // The editor belongs to process 100 and the browser to process 200; target() and the refusal
    // answers rely on these numbers.
    platform::WindowId editor = world.add_window("Éditeur — notes", 100);
    platform::ElementId entry = world.add_field(editor, "entry", "Bonjour");
    platform::ElementId other_entry = world.add_field(editor, "other", "");
    platform::WindowId browser = world.add_window("Navigateur", 200);
    platform::ElementId password = world.add_field(browser, "password", "");

    // The browser is focused first and the editor last, so the editor starts in front with entry
    // focused. The browser keeps its password field focused for the cases that activate it.
    Scene()
    {
        world.field(password).description.password = true;
        // The password field hides its text, as a secure field does.
        world.field(password).readable = false;
        world.focus(browser, password);
        world.focus(editor, entry);
        // The clipboard starts owned by another program, so every test can check that this content
        // comes back or is kept.
        world.other_program_copies("ce que l’utilisateur avait copié", "xclip");
    }

    // Rebuilt from the window's current title on each call. A title changed before insert is
    // therefore what the target carries, which the BlankTitle case needs.
    CapturedTarget target() const
    {
        return CapturedTarget { editor, 100, world.windows.at(editor).title, "app100", FocusedElement { entry.bus_name, entry.object_path }, "App" };
    }

    // When the call returns an error, a failure is recorded and a default result is returned so
    // the remaining checks still run.
    InsertionResult insert(std::string text, RestoreClipboard restore = RestoreClipboard::Yes, std::optional<std::string> markup = std::nullopt)
    {
        auto result = insert_text_into_target(context, InsertionRequest { std::move(text), restore, std::move(markup) }, target());
        EXPECT_TRUE(result.has_value());
        return result ? *result : InsertionResult {};
    }

    std::string entry_text() { return world.field(entry).text; }
    // Total pause time, the fake's only measure of elapsed time.
    std::chrono::milliseconds paused() const { return std::accumulate(world.pauses.begin(), world.pauses.end(), 0ms); }
    bool has_clipboard_target(std::string const& name) const
    {
        for (auto const& item : world.clipboard.items)
            if (item.target == name)
                return true;
        return false;
    }
};

// Gives each parameterized case the name it carries; googletest needs these names to be unique and
// made of letters, digits and underscores.
template<typename Case>
std::string case_name(testing::TestParamInfo<Case> const& param) { return param.param.name; }

// A result with neither target title nor process id, as every answer except TargetChanged gives
// here.
InsertionResult plain(InsertionCode code) { return { code, std::nullopt, std::nullopt }; }

// Both optional keys are written even when empty, as null. The loop casts 1 to 10, so it pins the
// enum's numbering as well as the names.
TEST(InsertionResultJson, WritesBothOptionalKeysInOrder)
{
    EXPECT_EQ(plain(InsertionCode::Pasted).to_json().dump(), R"({"code":"pasted","target":null,"processId":null})");
    EXPECT_EQ((InsertionResult { InsertionCode::TargetChanged, "Écrire", 42 }).to_json().dump(), R"({"code":"targetChanged","target":"Écrire","processId":42})");
    std::vector<std::string> names;
    for (int code = 1; code <= 10; ++code)
        names.emplace_back(insertion_code_name(static_cast<InsertionCode>(code)));
    EXPECT_EQ(names, (std::vector<std::string> { "inserted", "pasted", "pasteUnconfirmed", "noTarget", "targetChanged", "focusLost", "secureField", "clipboardNotPreserved", "clipboardUnavailable", "insertionUnavailable" }));
}

// With no target, the text is copied whether or not a restore was asked for. A failing clipboard
// write gives an error rather than an InsertionResult.
TEST(Insertion, WithoutTargetCopiesTheTextWhateverTheRestoreFlag)
{
    Scene scene;
    auto result = insert_text_into_target(scene.context, { "texte", RestoreClipboard::Yes, std::nullopt }, std::nullopt);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, plain(InsertionCode::NoTarget));
    EXPECT_EQ(scene.world.clipboard_text(), "texte");
    EXPECT_TRUE(scene.world.typed.empty());

    scene.world.clipboard_write_fails = true;
    auto failed = insert_text_into_target(scene.context, { "texte", RestoreClipboard::Yes, std::nullopt }, std::nullopt);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), unknown_error("Presse-papiers inaccessible : held by another party"));
}

// The unchanged clipboard sequence shows that nothing was written to the clipboard.
TEST(Insertion, OneLineIsTypedAndTheClipboardLeftAlone)
{
    Scene scene;
    auto sequence = scene.world.clipboard.sequence;
    EXPECT_EQ(scene.insert(" tout le monde"), plain(InsertionCode::Inserted));
    EXPECT_EQ(scene.entry_text(), "Bonjour tout le monde");
    EXPECT_EQ(scene.world.typed, std::vector<std::string> { " tout le monde" });
    EXPECT_EQ(scene.world.paste_chords, 0);
    EXPECT_EQ(scene.world.clipboard.sequence, sequence);
    // Typing into a landing field is checked every 20 ms, and landed at once here.
    EXPECT_EQ(scene.world.pauses, std::vector<std::chrono::milliseconds> { 20ms });
}

// A toolkit handles typed keys over a time that grows with their number:
// the check waits for them within a budget that grows with the text.
struct SlowKeysCase {
    // The tests use it only in failure output; no name generator is passed to this suite, so
    // googletest numbers its cases.
    char const* name;
    std::size_t length;
    // How long the fake field takes to show the typed keys.
    std::chrono::milliseconds handled_after;
    InsertionCode expected;
};

void PrintTo(SlowKeysCase const& c, std::ostream* out) { *out << c.name; }

class SlowKeys : public testing::TestWithParam<SlowKeysCase> {};

TEST_P(SlowKeys, TypedTextIsConfirmedWhenTheFieldShowsItWithinItsBudget)
{
    auto const& c = GetParam();
    Scene scene;
    std::string text(c.length, 'a');
    scene.world.typed_keys_handled_after = c.handled_after;
    EXPECT_EQ(scene.insert(text), plain(c.expected));
    // Computed from the same length as the text, so both branches compare against the budget the
    // insertion used.
    auto budget = typed_verification_budget(c.length);
    if (c.expected == InsertionCode::Inserted) {
        EXPECT_EQ(scene.entry_text(), "Bonjour" + text);
        // Answered at the first read that shows the text.
        EXPECT_LT(scene.paused(), c.handled_after + InsertionWaits::typed_check);
    } else {
        // A failure is answered only after the whole budget, and before one more check interval.
        EXPECT_GE(scene.paused(), budget);
        EXPECT_LT(scene.paused(), budget + InsertionWaits::typed_check);
    }
}

// With a 2000 ms delay against a 100-key budget, the last case shows the text too late and must
// end PasteUnconfirmed.
INSTANTIATE_TEST_SUITE_P(Insertion, SlowKeys,
    testing::Values(SlowKeysCase { "hundred_units_over_300_ms", 100, 300ms, InsertionCode::Inserted },
        SlowKeysCase { "three_hundred_units_over_900_ms", 300, 900ms, InsertionCode::Inserted },
        SlowKeysCase { "twenty_units_over_150_ms", 20, 150ms, InsertionCode::Inserted },
        // Keys that take longer than the budget allows are reported as not
        // verified, after the whole budget.
        SlowKeysCase { "hundred_units_never_seen_in_time", 100, 2000ms, InsertionCode::PasteUnconfirmed }));

// In a long one-line field each key takes longer to handle: the check waits
// on past the budget while the field keeps growing toward the typed text,
// ends soon after the keys stop landing, and never passes the hard limit.
struct LandingKeysCase {
    char const* name;
    std::size_t length;
    // Time each key takes to land in the fake field; the field grows one key per pace.
    std::chrono::milliseconds per_key;
    // Number of keys after which no more land; empty means all of them land.
    std::optional<std::size_t> stall_after;
    InsertionCode expected;
    // When the answer comes, in pause time: [from, before).
    std::chrono::milliseconds answered_from;
    std::chrono::milliseconds answered_before;
};

void PrintTo(LandingKeysCase const& c, std::ostream* out) { *out << c.name; }

class LandingKeys : public testing::TestWithParam<LandingKeysCase> {};

TEST_P(LandingKeys, AreWaitedForWhileTheFieldGrows)
{
    auto const& c = GetParam();
    Scene scene;
    std::string text(c.length, 'a');
    scene.world.typed_key_pace = c.per_key;
    scene.world.typed_keys_stall_after = c.stall_after;
    EXPECT_EQ(scene.insert(text), plain(c.expected));
    EXPECT_GE(scene.paused(), c.answered_from);
    EXPECT_LT(scene.paused(), c.answered_before);
    if (c.expected == InsertionCode::Inserted) {
        EXPECT_EQ(scene.entry_text(), "Bonjour" + text);
    }
}

// Short names that keep the expected bounds below readable.
constexpr auto check = InsertionWaits::typed_check;
constexpr auto window = InsertionWaits::typed_progress_window;

// The bounds come from length times pace. 300 × 15 ms = 4500 ms and 100 × 30 ms = 3000 ms for the
// full texts. The last growth comes at 150 × 15 ms = 2250 ms for the mid stall and at 20 × 15 ms =
// 300 ms for the early one. 100 × 60 ms = 6000 ms overruns typed_wait_limit(100), so that case is
// cut off at the limit.
INSTANTIATE_TEST_SUITE_P(Insertion, LandingKeys,
    testing::Values(
        // 4.5 s of keys, well past the 1.7 s budget and the old 3 s cap:
        // confirmed at the first read that shows the last one.
        LandingKeysCase { "three_hundred_keys_past_the_budget", 300, 15ms, std::nullopt, InsertionCode::Inserted, 4500ms, 4500ms + check },
        LandingKeysCase { "hundred_keys_past_the_budget", 100, 30ms, std::nullopt, InsertionCode::Inserted, 3000ms, 3000ms + check },
        // Keys that stop landing half-way past the budget: answered once the
        // field has not grown for the window.
        LandingKeysCase { "keys_stop_past_the_budget", 300, 15ms, 150, InsertionCode::PasteUnconfirmed, 2250ms + window, 2250ms + window + 2 * check },
        // Stopped early: the window runs from the last growth all the same.
        LandingKeysCase { "keys_stop_early", 300, 15ms, 20, InsertionCode::PasteUnconfirmed, std::max(typed_verification_budget(300), 300ms + window),
            std::max(typed_verification_budget(300), 300ms + window) + 2 * check },
        // Still growing, but slower than the hard limit allows.
        LandingKeysCase { "keys_slower_than_the_limit", 100, 60ms, std::nullopt, InsertionCode::PasteUnconfirmed, typed_wait_limit(100), typed_wait_limit(100) + check }),
    case_name<LandingKeysCase>);

// With no element to read, what the layer answered decides the route: a
// program outside it (a terminal) gets the keys, which nobody can read back;
// an application that did not answer in time, or has nothing focused, gets
// the paste.
struct UnreadableFocusCase {
    // The reply the fake gives for the focused element when the window has nothing readable
    // focused.
    char const* name;
    platform::FocusAnswer answer;
    // Whether the keys route was taken; otherwise exactly one paste chord is expected.
    bool typed;
};

void PrintTo(UnreadableFocusCase const& c, std::ostream* out) { *out << c.name; }

class UnreadableFocus : public testing::TestWithParam<UnreadableFocusCase> {};

// A focused path that matches no field and a target with no element leave only the layer's answer
// to choose the route. Both routes end PasteUnconfirmed, because nothing can be read back.
TEST_P(UnreadableFocus, OneLineIsTypedOnlyIntoAProgramOutsideTheLayer)
{
    auto const& c = GetParam();
    Scene scene;
    scene.world.windows[scene.editor].focused_path = "/nowhere";
    scene.world.windows[scene.editor].without_focus = c.answer;
    auto target = scene.target();
    target.element.reset();
    // RestoreClipboard::No is what keeps the text on the clipboard afterwards in both routes.
    auto result = insert_text_into_target(scene.context, { "ls -l", RestoreClipboard::No, std::nullopt }, target);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, plain(InsertionCode::PasteUnconfirmed));
    EXPECT_EQ(scene.world.typed, c.typed ? std::vector<std::string> { "ls -l" } : std::vector<std::string> {});
    EXPECT_EQ(scene.world.paste_chords, c.typed ? 0 : 1);
    // Left on the clipboard either way, for a paste by hand.
    EXPECT_EQ(scene.world.clipboard_text(), "ls -l");
}

INSTANTIATE_TEST_SUITE_P(Insertion, UnreadableFocus,
    testing::Values(UnreadableFocusCase { "outside_the_layer", platform::FocusAnswer::NotAccessible, true },
        UnreadableFocusCase { "no_answer_in_time", platform::FocusAnswer::NoAnswer, false },
        UnreadableFocusCase { "nothing_focused", platform::FocusAnswer::NoneFocused, false }));

// The budget rises from its base at zero length to its cap. The hard limit stays at least twice
// the budget at 300 units, which the keys_stop_early case relies on.
TEST(Insertion, TypedBudgetGrowsWithTheTextUpToItsLimit)
{
    EXPECT_EQ(typed_verification_budget(0), InsertionWaits::typed_budget_base);
    EXPECT_LT(typed_verification_budget(20), typed_verification_budget(100));
    EXPECT_GE(typed_verification_budget(100), 400ms);
    EXPECT_EQ(typed_verification_budget(100000), InsertionWaits::typed_budget_limit);
    EXPECT_LT(typed_wait_limit(20), typed_wait_limit(300));
    EXPECT_GE(typed_wait_limit(300), 2 * typed_verification_budget(300));
    EXPECT_EQ(typed_wait_limit(100000), InsertionWaits::typed_limit_cap);
}

// A typed line is also left on the clipboard when no restore is asked for.
TEST(Insertion, OneLineTypedWithoutRestoreIsAlsoCopied)
{
    Scene scene;
    EXPECT_EQ(scene.insert(" !", RestoreClipboard::No), plain(InsertionCode::Inserted));
    EXPECT_EQ(scene.world.clipboard_text(), " !");
}

// The selection [3, 7) covers "jour" in "Bonjour", so typing "soir" replaces it and gives
// "Bonsoir".
TEST(Insertion, TypingReplacesTheSelection)
{
    Scene scene;
    scene.world.field(scene.entry).selection = std::pair<std::size_t, std::size_t>(3, 7);
    EXPECT_EQ(scene.insert("soir"), plain(InsertionCode::Inserted));
    EXPECT_EQ(scene.entry_text(), "Bonsoir");
}

// An extra text/html item shows that every saved item is put back, not only the text. The first
// pause is the 80 ms that follows the clipboard write.
TEST(Insertion, MultiLineIsPastedAndTheClipboardPutBackByteForByte)
{
    Scene scene;
    scene.world.clipboard.items.push_back({ "text/html", "text/html", 8, { '<', 'b', '>' } });
    auto saved = scene.world.clipboard.items;
    EXPECT_EQ(scene.insert("\nligne deux\r\nligne trois"), plain(InsertionCode::Pasted));
    EXPECT_EQ(scene.entry_text(), "Bonjour\nligne deux\r\nligne trois");
    EXPECT_TRUE(scene.world.typed.empty());
    EXPECT_EQ(scene.world.paste_chords, 1);
    EXPECT_EQ(scene.world.clipboard.items, saved);
    EXPECT_EQ(scene.world.pauses.front(), 80ms);
}

TEST(Insertion, PastedWithoutRestoreLeavesTheText)
{
    Scene scene;
    EXPECT_EQ(scene.insert("a\nb", RestoreClipboard::No), plain(InsertionCode::Pasted));
    EXPECT_EQ(scene.world.clipboard_text(), "a\nb");
}

// A scene change that must be refused at the first check.
struct RefusalCase {
    char const* name;
    // Moves the scene away from the target before the first check.
    std::function<void(Scene&)> change;
    InsertionResult expected;
    // Whether the copied text carries the x-kde-passwordManagerHint target.
    bool marked_secret;
};

void PrintTo(RefusalCase const& value, std::ostream* out)
{
    *out << value.name;
}

class FirstCheckRefusal : public testing::TestWithParam<RefusalCase> {};

// Every refusal still copies the text for a paste by hand, and neither types, sends a chord, nor
// changes the entry.
TEST_P(FirstCheckRefusal, CopiesTheTextAndSendsNothing)
{
    Scene scene;
    GetParam().change(scene);
    EXPECT_EQ(scene.insert("mot de passe ?"), GetParam().expected);
    EXPECT_EQ(scene.world.clipboard_text(), "mot de passe ?");
    EXPECT_EQ(scene.has_clipboard_target("x-kde-passwordManagerHint"), GetParam().marked_secret);
    EXPECT_TRUE(scene.world.typed.empty());
    EXPECT_EQ(scene.world.paste_chords, 0);
    EXPECT_EQ(scene.entry_text(), "Bonjour");
}

// OtherWindowWithPassword is marked secret because the browser's focused field is a password,
// although the answer is TargetChanged. In BlankTitle a whitespace title gives a null target title
// but keeps process 100. A plain field change in the same window gives FocusLost with no mark.
INSTANTIATE_TEST_SUITE_P(Cases, FirstCheckRefusal, testing::Values(
                                                       // Another window wins over its password field, and gives the target's title and process.
                                                       RefusalCase { "OtherWindowWithPassword", [](Scene& s) { s.world.activate(s.browser); }, InsertionResult { InsertionCode::TargetChanged, "Éditeur — notes", 100 }, true }, RefusalCase { "BlankTitle", [](Scene& s) { s.world.windows[s.editor].title = " \t"; s.world.activate(std::nullopt); }, InsertionResult { InsertionCode::TargetChanged, std::nullopt, 100 }, false }, RefusalCase { "PasswordInTarget", [](Scene& s) {
        s.world.field(s.other_entry).description.password = true;
        s.world.focus(s.editor, s.other_entry); }, plain(InsertionCode::SecureField), true }, RefusalCase { "OtherFieldOfTheWindow", [](Scene& s) { s.world.focus(s.editor, s.other_entry); }, plain(InsertionCode::FocusLost), false },
                                                       // A text dictated for a password field stays a secret whatever moved
                                                       // since: the page keeps nothing of a secure field's text.
                                                       RefusalCase { "PasswordTargetLeftForAnotherField", [](Scene& s) {
        s.world.field(s.entry).description.password = true;
        s.world.focus(s.editor, s.other_entry); }, plain(InsertionCode::SecureField), true }, RefusalCase { "PasswordTargetBehindAnotherWindow", [](Scene& s) {
        s.world.field(s.entry).description.password = true;
        s.world.activate(std::nullopt); }, plain(InsertionCode::SecureField), true }),
    case_name<RefusalCase>);

// With no element recorded, a move to another field of the same window goes unnoticed, and the
// text lands there.
TEST(Insertion, TargetWithoutElementIsCheckedByWindowAndPasswordOnly)
{
    Scene scene;
    scene.world.focus(scene.editor, scene.other_entry);
    auto target = scene.target();
    target.element.reset();
    auto result = insert_text_into_target(scene.context, { "x", RestoreClipboard::Yes, std::nullopt }, target);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, plain(InsertionCode::Inserted));
    EXPECT_EQ(scene.world.field(scene.other_entry).text, "x");
}

// A line break needs the clipboard. Since it cannot be saved, the insertion stops before writing,
// and the unchanged sequence proves that.
TEST(Insertion, LineBreakWithUnsavableClipboardIsNotPreservedAndNothingHappens)
{
    Scene scene;
    scene.world.clipboard.savable = false;
    auto sequence = scene.world.clipboard.sequence;
    EXPECT_EQ(scene.insert("a\nb"), plain(InsertionCode::ClipboardNotPreserved));
    EXPECT_EQ(scene.world.clipboard.sequence, sequence);
    EXPECT_TRUE(scene.world.typed.empty());
    EXPECT_EQ(scene.world.paste_chords, 0);
    EXPECT_EQ(scene.entry_text(), "Bonjour");
}

// With the clipboard unsavable and select_fails set, one line is typed, yet the answer is Pasted
// and the clipboard is never written.
TEST(Insertion, OneLineGivenBackByTypingIsTypedAfterTheSecondCheckWhenTheClipboardCannotBeSaved)
{
    Scene scene;
    scene.world.clipboard.savable = false;
    scene.world.select_fails = true;
    auto sequence = scene.world.clipboard.sequence;
    EXPECT_EQ(scene.insert(" à vous"), plain(InsertionCode::Pasted));
    EXPECT_EQ(scene.entry_text(), "Bonjour à vous");
    EXPECT_EQ(scene.world.clipboard.sequence, sequence);
}

TEST(Insertion, FieldWithoutTextAccessIsPastedButNeverConfirmed)
{
    Scene scene;
    // A field that exposes no text cannot confirm anything, so the answer stays PasteUnconfirmed
    // even after the paste.
    scene.world.field(scene.entry).description.has_text = false;
    auto saved = scene.world.clipboard.items;
    EXPECT_EQ(scene.insert("bonjour"), plain(InsertionCode::PasteUnconfirmed));
    EXPECT_EQ(scene.world.paste_chords, 1);
    // The write's 80 ms, then eight checks 50 ms apart; the target read the
    // paste, so the clipboard goes back without waiting longer.
    std::vector<std::chrono::milliseconds> expected { 80ms };
    // 80 ms plus eight checks of 50 ms is 480 ms in all, with no grace wait added, because the
    // fake target had already read the paste.
    expected.insert(expected.end(), 8, 50ms);
    EXPECT_EQ(scene.world.pauses, expected);
    EXPECT_EQ(scene.world.clipboard.items, saved);
    EXPECT_EQ(scene.world.last_paste_read, "bonjour");
}

// An empty text is pasted with one chord but can never be seen landing.
TEST(Insertion, EmptyTextIsNeverConfirmed)
{
    Scene scene;
    EXPECT_EQ(scene.insert(""), plain(InsertionCode::PasteUnconfirmed));
    EXPECT_EQ(scene.world.paste_chords, 1);
}

// With no element and no readable focus there is no check loop: the 80 ms write wait is followed
// by a single 150 ms wait.
TEST(Insertion, WithoutCaretContextThePasteWaitsOnceUnverified)
{
    Scene scene;
    scene.world.field(scene.entry).description.password = false;
    scene.world.windows[scene.editor].focused_path = "/nowhere";
    auto target = scene.target();
    target.element.reset();
    auto result = insert_text_into_target(scene.context, { "a\nb", RestoreClipboard::No, std::nullopt }, target);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, plain(InsertionCode::PasteUnconfirmed));
    EXPECT_EQ(scene.world.pauses, (std::vector<std::chrono::milliseconds> { 80ms, 150ms }));
}

TEST(Insertion, ClipboardWrittenByAnotherProgramMeanwhileIsNotPutBack)
{
    Scene scene;
    // Fires at a 50 ms check while our text owns the clipboard, so the other program's copy comes
    // after the paste was sent.
    scene.world.on_pause = [&](std::chrono::milliseconds pause) {
        if (pause == 50ms && scene.world.clipboard.owner == "us")
            scene.world.other_program_copies("copié pendant la dictée");
    };
    // Still Pasted, and the restore leaves the newer copy in place instead of putting the saved
    // content back over it.
    EXPECT_EQ(scene.insert("a\nb"), plain(InsertionCode::Pasted));
    EXPECT_EQ(scene.world.clipboard_text(), "copié pendant la dictée");
}

// A failed write changes nothing: the user's content stays and no chord is sent.
TEST(Insertion, ClipboardThatCannotBeWrittenIsUnavailable)
{
    Scene scene;
    scene.world.clipboard_write_fails = true;
    EXPECT_EQ(scene.insert("a\nb"), plain(InsertionCode::ClipboardUnavailable));
    EXPECT_EQ(scene.world.clipboard_text(), "ce que l’utilisateur avait copié");
    EXPECT_EQ(scene.world.paste_chords, 0);
}

TEST(Insertion, AProgramCopyingDuringTheSnapshotKeepsItsContent)
{
    Scene scene;
    int copies = 0;
    // Only the first snapshot sees a copy. The count of 2 shows that the snapshot was taken again,
    // and that the copy made during the first one is what ends on the clipboard.
    scene.world.on_snapshot = [&] {
        if (copies++ == 0)
            scene.world.other_program_copies("copié pendant la sauvegarde");
    };
    EXPECT_EQ(scene.insert("a\nb"), plain(InsertionCode::Pasted));
    EXPECT_EQ(copies, 2);
    EXPECT_EQ(scene.world.clipboard_text(), "copié pendant la sauvegarde");
}

TEST(Insertion, ProgramsCopyingDuringEverySnapshotMakeTheClipboardUnavailable)
{
    Scene scene;
    int copies = 0;
    // Each snapshot sees a new copy, so every attempt is spoiled. The insertion gives up after
    // clipboard_attempts snapshots and keeps the last copy.
    scene.world.on_snapshot = [&] { scene.world.other_program_copies("copie " + std::to_string(++copies)); };
    EXPECT_EQ(scene.insert("a\nb"), plain(InsertionCode::ClipboardUnavailable));
    EXPECT_EQ(copies, InsertionWaits::clipboard_attempts);
    EXPECT_EQ(scene.world.clipboard_text(), "copie " + std::to_string(copies));
    EXPECT_EQ(scene.world.paste_chords, 0);
}

TEST(Insertion, FailedTypingIsUnconfirmedOrUnavailableAndNeverRetried)
{
    Scene scene;
    scene.world.typing_fails = true;
    // Failed typing is not retried as a paste: no chord is sent, and the text stays on the
    // clipboard.
    EXPECT_EQ(scene.insert("x", RestoreClipboard::No), plain(InsertionCode::PasteUnconfirmed));
    EXPECT_EQ(scene.world.clipboard_text(), "x");
    EXPECT_EQ(scene.world.paste_chords, 0);

    Scene unsavable;
    unsavable.world.clipboard.savable = false;
    unsavable.world.select_fails = true;
    unsavable.world.typing_fails = true;
    // With typing failing and the clipboard neither savable nor selectable, no route is left.
    EXPECT_EQ(unsavable.insert("x"), plain(InsertionCode::InsertionUnavailable));
}

TEST(Insertion, SecondCheckAfterTheWriteCopiesTheTextAgainAndKeepsItThere)
{
    Scene scene;
    // The browser is activated during the 80 ms wait after the write, so only the second check can
    // see the change.
    scene.world.on_pause = [&](std::chrono::milliseconds pause) {
        if (pause == 80ms)
            scene.world.activate(scene.browser);
    };
    // The text stays on the clipboard with the password hint, because the window now in front has
    // a password field focused.
    EXPECT_EQ(scene.insert("a\nb"), (InsertionResult { InsertionCode::TargetChanged, "Éditeur — notes", 100 }));
    EXPECT_EQ(scene.world.clipboard_text(), "a\nb");
    EXPECT_TRUE(scene.has_clipboard_target("x-kde-passwordManagerHint"));
    EXPECT_EQ(scene.world.paste_chords, 0);
}

TEST(Insertion, FailedChordLeavesTheTextForAPasteByHand)
{
    Scene scene;
    scene.world.chord_fails = true;
    EXPECT_EQ(scene.insert("a\nb"), plain(InsertionCode::PasteUnconfirmed));
    EXPECT_EQ(scene.world.clipboard_text(), "a\nb");
}

// The saved clipboard must not replace the text before the target asked for
// it: an X client reads the selection only when it handles the chord.
TEST(InsertionRestore, WaitsUntilTheTargetHasReadThePaste)
{
    // The target shows no text, so the check loop runs its eight checks and the restore then waits
    // for the read.
    Scene scene;
    scene.world.field(scene.entry).description.has_text = false;
    // The target gets round to the paste after 12 pauses: past the eight checks.
    scene.world.paste_read_after_pauses = 12;
    EXPECT_EQ(scene.insert("dicté"), plain(InsertionCode::PasteUnconfirmed));
    EXPECT_EQ(scene.world.last_paste_read, "dicté");
    EXPECT_EQ(scene.world.clipboard_text(), "ce que l’utilisateur avait copié");
    // Finishing below 80 ms plus the grace shows that the restore followed the read and did not
    // wait for the grace to run out.
    EXPECT_LT(scene.paused(), 80ms + InsertionWaits::paste_read_grace);
}

TEST(InsertionRestore, PutsTheClipboardBackAfterTheGraceWhenTheTargetNeverReads)
{
    Scene scene;
    scene.world.field(scene.entry).description.has_text = false;
    scene.world.paste_reads_clipboard = false;
    EXPECT_EQ(scene.insert("dicté"), plain(InsertionCode::PasteUnconfirmed));
    EXPECT_EQ(scene.world.clipboard_text(), "ce que l’utilisateur avait copié");
    // With no read at all, the whole grace is waited before the clipboard is put back.
    EXPECT_EQ(scene.paused(), 80ms + InsertionWaits::paste_read_grace);
}

TEST(InsertionRestore, AClipboardManagerReadingIsNotTakenForTheTarget)
{
    Scene scene;
    scene.world.field(scene.entry).description.has_text = false;
    scene.world.paste_read_after_pauses = 15;
    platform::WindowId manager = scene.world.add_window("gestionnaire", 300);
    // While our text owns the clipboard and nothing has been served yet, the manager window's
    // requestor is recorded as the first reader.
    scene.world.on_pause = [&](std::chrono::milliseconds) {
        if (scene.world.clipboard.owner == "us" && scene.world.clipboard.served.empty())
            scene.world.clipboard.served.push_back(scene.world.windows[manager].requestor);
    };
    EXPECT_EQ(scene.insert("dicté"), plain(InsertionCode::PasteUnconfirmed));
    EXPECT_EQ(scene.world.last_paste_read, "dicté");
    // The restore still waits for the target's own read after 15 pauses, so that read gets the
    // dictated text.
    EXPECT_EQ(scene.world.clipboard_text(), "ce que l’utilisateur avait copié");
}

TEST(InsertionControls, ATextWithControlCharactersIsNeverTypedKeyByKey)
{
    Scene scene;
    // A tab keeps the line on the paste route, so it reaches the field as it is.
    EXPECT_EQ(scene.insert("\tcolonne"), plain(InsertionCode::Pasted));
    EXPECT_TRUE(scene.world.typed.empty());
    EXPECT_EQ(scene.world.paste_chords, 1);
    EXPECT_EQ(scene.entry_text(), "Bonjour\tcolonne");
}

TEST(InsertionControls, TypedWithoutClipboardTheyBecomeHarmless)
{
    Scene scene;
    scene.world.clipboard.savable = false;
    scene.world.select_fails = true;
    // The literal is split so that b is not taken into the \x07 hex escape. typeable_text turns
    // the tab into a space and drops BEL and ESC, which leaves " ab".
    EXPECT_EQ(scene.insert("\ta\x07"
                           "b\x1b"),
        plain(InsertionCode::Pasted));
    EXPECT_EQ(scene.world.typed, std::vector<std::string> { " ab" });
    EXPECT_EQ(scene.entry_text(), "Bonjour ab");
}

struct TypeableCase {
    std::string text;
    std::string typeable;
};

void PrintTo(TypeableCase const& value, std::ostream* out)
{
    *out << value.text;
}

class Typeable : public testing::TestWithParam<TypeableCase> {};

// has_control_characters must be true exactly when typeable_text changes the text.
TEST_P(Typeable, KeepsWordsApartAndDropsTheRest)
{
    EXPECT_EQ(typeable_text(GetParam().text), GetParam().typeable);
    EXPECT_EQ(has_control_characters(GetParam().text), GetParam().text != GetParam().typeable);
}

// CRLF, CR, LF and tab each become one space. NUL, backspace and DEL are dropped; the NUL is kept
// in the string by its explicit length of 3. ESC is dropped and "[2J" kept. Plain text and emoji
// pass unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, Typeable, testing::Values(TypeableCase { "Bonjour à tous 😀", "Bonjour à tous 😀" }, TypeableCase { "a\r\nb\rc\nd\te", "a b c d e" }, TypeableCase { std::string("x\0y", 3) + "\x08\x7f" + "z", "xyz" }, TypeableCase { "\x1b[2J", "[2J" }));

TEST(InsertionRich, SnippetMarkupGoesThroughTheClipboardWithItsRichForms)
{
    Scene scene;
    std::optional<std::vector<std::uint8_t>> html_during_paste;
    // Captures the HTML item during the 80 ms wait after the write, while the clipboard still
    // holds the rich forms and not the restored content.
    scene.world.on_pause = [&](std::chrono::milliseconds pause) {
        for (auto const& item : scene.world.clipboard.items)
            if (pause == 80ms && item.target == "text/html")
                html_during_paste = item.data;
    };
    // One line with markup still goes through the clipboard instead of being typed.
    EXPECT_EQ(scene.insert(" à tous", RestoreClipboard::Yes, std::string(" **à** tous")), plain(InsertionCode::Pasted));
    EXPECT_TRUE(scene.world.typed.empty());
    ASSERT_TRUE(html_during_paste);
    std::string html(html_during_paste->begin(), html_during_paste->end());
    EXPECT_NE(html.find("<b>à</b>"), std::string::npos);
}

TEST(InsertionRich, MarkupWithoutMarkersIsPlainText)
{
    Scene scene;
    // An asterisk with no matching marker leaves plain text, which is typed as any one-line text
    // is.
    EXPECT_EQ(scene.insert(" 5 * 3", RestoreClipboard::Yes, std::string(" 5 * 3")), plain(InsertionCode::Inserted));
}

TEST(Reinsertion, OwnWindowInFrontCountsAsNoTarget)
{
    Scene scene;
    // The third argument is compared with the foreground window's process. 100 is the editor's, so
    // the call answers NoTarget and only copies; 999 lets the text go to the editor.
    auto result = reinsert_text(scene.context, { "encore", RestoreClipboard::Yes, std::nullopt }, 100);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, plain(InsertionCode::NoTarget));
    EXPECT_EQ(scene.world.clipboard_text(), "encore");

    auto elsewhere = reinsert_text(scene.context, { " encore", RestoreClipboard::Yes, std::nullopt }, 999);
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(*elsewhere, plain(InsertionCode::Inserted));
    EXPECT_EQ(scene.entry_text(), "Bonjour encore");
}

TEST(EnterKey, FollowsAVerifiedInsertionOnce)
{
    Scene scene;
    // Nothing has been remembered yet, so the press is refused as a target change.
    EXPECT_TRUE(press_enter(scene.world.desktop(), scene.remembered, std::nullopt).error().code == "pressEnterTargetChanged");
    EXPECT_EQ(scene.insert("x"), plain(InsertionCode::Inserted));
    EXPECT_TRUE(press_enter(scene.world.desktop(), scene.remembered, std::nullopt));
    EXPECT_EQ(scene.world.enter_presses, 1);
    // A press takes the remembered target, so a second press finds nothing.
    auto second = press_enter(scene.world.desktop(), scene.remembered, std::nullopt);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), app_error("pressEnterTargetChanged", "La touche Entrée n’a pas été envoyée : le champ visé a changé."));
    EXPECT_EQ(scene.world.enter_presses, 1);
}

TEST(EnterKey, FindsNothingAfterAnUnverifiedInsertion)
{
    Scene scene;
    EXPECT_EQ(scene.insert("x"), plain(InsertionCode::Inserted));
    // An unconfirmed insertion clears what the verified one had remembered.
    EXPECT_EQ(scene.insert(""), plain(InsertionCode::PasteUnconfirmed));
    EXPECT_FALSE(press_enter(scene.world.desktop(), scene.remembered, std::nullopt));
    EXPECT_EQ(scene.world.enter_presses, 0);
}

TEST(EnterKey, DictationTargetWinsAndTheRememberedOneIsDropped)
{
    Scene scene;
    EXPECT_EQ(scene.insert("x"), plain(InsertionCode::Inserted));
    auto dictation = scene.target();
    dictation.window = scene.browser;
    // The dictation target is elsewhere: refused, and the remembered one is gone too.
    EXPECT_FALSE(press_enter(scene.world.desktop(), scene.remembered, dictation));
    EXPECT_FALSE(scene.remembered.take());
    EXPECT_TRUE(press_enter(scene.world.desktop(), scene.remembered, scene.target()));
    EXPECT_EQ(scene.world.enter_presses, 1);
}

struct EnterCase {
    char const* name;
    // Changes the scene or the target passed to press_enter before the press.
    std::function<void(Scene&, CapturedTarget&)> change;
    std::optional<std::string> error;
};

void PrintTo(EnterCase const& value, std::ostream* out)
{
    *out << value.name;
}

class EnterKeyChecks : public testing::TestWithParam<EnterCase> {};

TEST_P(EnterKeyChecks, RefuseOrSendOneKey)
{
    Scene scene;
    auto target = scene.target();
    GetParam().change(scene, target);
    auto pressed = press_enter(scene.world.desktop(), scene.remembered, target);
    // Compares error codes only; a success maps to an empty optional.
    EXPECT_EQ(pressed ? std::nullopt : std::optional(pressed.error().code), GetParam().error);
    EXPECT_EQ(scene.world.enter_presses, GetParam().error ? 0 : 1);
}

// With no element recorded, a field change cannot be seen and the key is sent. A password field
// refuses the press as a target change, and a failed key gives pressEnterFailed.
INSTANTIATE_TEST_SUITE_P(Cases, EnterKeyChecks, testing::Values(EnterCase { "InPlace", [](Scene&, CapturedTarget&) {}, std::nullopt }, EnterCase { "OtherWindow", [](Scene& s, CapturedTarget&) { s.world.activate(s.browser); }, "pressEnterTargetChanged" }, EnterCase { "OtherField", [](Scene& s, CapturedTarget&) { s.world.focus(s.editor, s.other_entry); }, "pressEnterTargetChanged" }, EnterCase { "OtherFieldTargetUnread", [](Scene& s, CapturedTarget& captured) { s.world.focus(s.editor, s.other_entry); captured.element.reset(); }, std::nullopt }, EnterCase { "PasswordField", [](Scene& s, CapturedTarget&) { s.world.field(s.entry).description.password = true; }, "pressEnterTargetChanged" }, EnterCase { "KeyRefused", [](Scene& s, CapturedTarget&) { s.world.keys_fail = true; }, "pressEnterFailed" }),
    case_name<EnterCase>);

TEST(RememberedTarget, PoisonedSlotDropsNewContentAndFindsNothing)
{
    Scene scene;
    scene.remembered.remember(RememberedTarget { std::nullopt, scene.editor });
    // The exception thrown while the test lock is held leaves the slot poisoned.
    try {
        auto guard = scene.remembered.lock_for_tests().lock();
        throw std::runtime_error("holder failed");
    } catch (std::runtime_error const&) {
    }
    // Insertion still works with a poisoned slot, but nothing is remembered, and press_enter finds
    // no target.
    EXPECT_EQ(scene.insert("x"), plain(InsertionCode::Inserted));
    EXPECT_FALSE(scene.remembered.take());
    EXPECT_FALSE(press_enter(scene.world.desktop(), scene.remembered, std::nullopt));
}

}
