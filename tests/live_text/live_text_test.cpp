/*
 * Checks LiveTextSession against a FakeDesktop, where a field's text, caret, selection and failing
 * calls are set by hand, and the typed strings and Backspaces are recorded. Scene builds an editor
 * window whose field holds "Avant  après" with the caret at byte 6, between the two spaces. It
 * also adds a second empty field and another window holding a password field. Route chooses which
 * write calls the fake lets succeed. A session is begun, updated with partial texts, then
 * finalized or rolled back. The tests check the field after each step and the error codes that a
 * refusal keeps answering.
 */
#include "fake_desktop.h"
#include "live_text/live_text.h"

#include <gtest/gtest.h>

using namespace tovrelin;
using namespace tovrelin::live_text;
using tovrelin::test::FakeDesktop;

namespace {

enum class Route : std::uint8_t {
    // The field's whole value is rewritten.
    Value = 1,
    // The old text is selected and typed over.
    Select,
    // Backspaces over the live text, seen in place.
    Backspace,
};

// Gives gtest a readable name for each route in its parameter output.
void PrintTo(Route route, std::ostream* out)
{
    *out << (route == Route::Value ? "Value" : route == Route::Select ? "Select"
                                                                      : "Backspace");
}

// world is declared first because session is built from world.desktop(); the member order is what
// makes the fake exist before the session uses it.
struct Scene {
    FakeDesktop world;
    LiveTextSession session { world.desktop() };
    platform::WindowId editor = world.add_window("Éditeur", 100);
    // The two spaces leave room for the live text, which goes between them at the caret set in the
    // constructor.
    platform::ElementId entry = world.add_field(editor, "entry", "Avant  après");
    platform::ElementId other = world.add_field(editor, "other", "");
    platform::WindowId elsewhere = world.add_window("Ailleurs", 200);
    platform::ElementId password = world.add_field(elsewhere, "password", "");

    // Value leaves every write working. Select makes set_text fail. Backspace makes both set_text
    // and select fail.
    explicit Scene(Route route = Route::Value)
    {
        world.field(password).description.password = true;
        world.focus(editor, entry);
        // Byte 6 is just after "Avant ".
        world.field(entry).caret = 6;
        world.set_text_fails = route != Route::Value;
        world.select_fails = route == Route::Backspace;
    }

    std::string text() { return world.field(entry).text; }
    // Maps a result to "ok" or to its error code, so expectations compare plain strings.
    std::string code_of(Result<void> const& result) { return result ? "ok" : result.error().code; }
};

class LiveRoutes : public testing::TestWithParam<Route> {};

TEST_P(LiveRoutes, PartialsRewriteTheLiveTextAndRollbackRestoresTheFieldExactly)
{
    Scene scene(GetParam());
    ASSERT_TRUE(scene.session.begin());
    // The last pair repeats the one before it, so an unchanged partial must leave the same text.
    // Going from "je suis là" to "jeu 😀" is not an extension, so every route has to remove text as
    // well as add it.
    for (auto [partial, shown] : std::vector<std::pair<std::string, std::string>> {
             { "je", "Avant je après" },
             { "je sui", "Avant je sui après" },
             { "je suis là", "Avant je suis là après" },
             { "jeu 😀", "Avant jeu 😀 après" },
             { "jeu 😀", "Avant jeu 😀 après" },
         }) {
        ASSERT_TRUE(scene.session.update(partial)) << partial;
        EXPECT_EQ(scene.text(), shown);
    }
    ASSERT_TRUE(scene.session.rollback());
    EXPECT_EQ(scene.text(), "Avant  après");
    // After rollback the session slot is empty: no live text is remembered.
    EXPECT_FALSE(scene.session.slot_for_tests().lock().value()->has_value());
}

TEST_P(LiveRoutes, FinalizeLeavesTheFinalTextAndEndsTheSession)
{
    Scene scene(GetParam());
    ASSERT_TRUE(scene.session.begin());
    ASSERT_TRUE(scene.session.update("bonjour"));
    ASSERT_TRUE(scene.session.finalize("Bonsoir."));
    EXPECT_EQ(scene.text(), "Avant Bonsoir. après");
    // After finalize nothing is open. An update is refused, and rollback succeeds without touching
    // the final text.
    EXPECT_EQ(scene.code_of(scene.session.update("x")), "liveUnavailable");
    EXPECT_TRUE(scene.session.rollback());
    EXPECT_EQ(scene.text(), "Avant Bonsoir. après");
}

TEST_P(LiveRoutes, TextTheUserTypedIntoTheLiveTextIsNeverDeleted)
{
    Scene scene(GetParam());
    ASSERT_TRUE(scene.session.begin());
    ASSERT_TRUE(scene.session.update("je sui"));
    // The user edits inside the provisional text.
    scene.world.field(scene.entry).text = "Avant je XY sui après";
    scene.world.field(scene.entry).caret = 11;
    EXPECT_EQ(scene.code_of(scene.session.update("je suis")), "liveUnavailable");
    EXPECT_EQ(scene.text(), "Avant je XY sui après");
    // No Backspace is sent: the field no longer shows the live text as it was written, so nothing
    // is erased.
    EXPECT_EQ(scene.world.backspaces, 0);
    // Stored: later updates and the rollback leave the field alone.
    EXPECT_EQ(scene.code_of(scene.session.update("je suis là")), "liveUnavailable");
    EXPECT_TRUE(scene.session.rollback());
    EXPECT_EQ(scene.text(), "Avant je XY sui après");
}

INSTANTIATE_TEST_SUITE_P(Routes, LiveRoutes, testing::Values(Route::Value, Route::Select, Route::Backspace),
    [](testing::TestParamInfo<Route> const& param) {
        return std::string(param.param == Route::Value ? "Value" : param.param == Route::Select ? "Select"
                                                                                                : "Backspace");
    });

TEST(LiveText, BackspacesOnlyOverTheLiveTextWithTheCaretRightAfterIt)
{
    Scene scene(Route::Backspace);
    ASSERT_TRUE(scene.session.begin());
    ASSERT_TRUE(scene.session.update("bonjour"));
    ASSERT_TRUE(scene.session.update("bonsoir"));
    // From "bonjour" to "bonsoir", the shared start "bon" stays. The four characters of "jour" are
    // backspaced, then "soir" is typed.
    EXPECT_EQ(scene.world.backspaces, 4);
    // The user moved the caret: the Backspaces would erase something else.
    scene.world.field(scene.entry).caret = 0;
    // With the caret at 0, the live text is no longer right before the caret, so the update is
    // refused and nothing is erased.
    EXPECT_EQ(scene.code_of(scene.session.update("bon")), "liveUnavailable");
    EXPECT_EQ(scene.text(), "Avant bonsoir après");
}

TEST(LiveText, AFieldThatHidesItsTextIsOnlyAppendedTo)
{
    Scene scene(Route::Select);
    // The field gives no readable text, so the session cannot see what it wrote.
    scene.world.field(scene.entry).description.has_text = false;
    ASSERT_TRUE(scene.session.begin());
    ASSERT_TRUE(scene.session.update("je sui"));
    ASSERT_TRUE(scene.session.update("je suis là"));
    // Only what extends the previous partial is typed: first "je sui", then the extra "s là".
    EXPECT_EQ(scene.world.typed, (std::vector<std::string> { "je sui", "s là" }));
    EXPECT_EQ(scene.world.backspaces, 0);
    // "je suis" is shorter than what was typed and would need Backspaces, so it is refused and
    // none is sent.
    EXPECT_EQ(scene.code_of(scene.session.update("je suis")), "liveUnavailable");
    EXPECT_EQ(scene.world.backspaces, 0);
    // What was typed stays: nothing can show it is still the live text.
    EXPECT_TRUE(scene.session.rollback());
    EXPECT_EQ(scene.world.backspaces, 0);
}

TEST(LiveText, RefusalsBeforeAndAtTheStart)
{
    Scene scene;
    // Nothing has been begun. Update and finalize are refused, while rollback has nothing to undo
    // and succeeds.
    EXPECT_EQ(scene.code_of(scene.session.update("x")), "liveUnavailable");
    EXPECT_EQ(scene.session.update("x").error().message, "Ce champ n’accepte pas l’écriture au fur et à mesure.");
    EXPECT_TRUE(scene.session.rollback());
    EXPECT_EQ(scene.code_of(scene.session.finalize("x")), "liveUnavailable");

    ASSERT_TRUE(scene.session.begin());
    ASSERT_TRUE(scene.session.update("un"));
    // Beginning again on a password field is refused, and the session opened before keeps working.
    scene.world.focus(scene.elsewhere, scene.password);
    auto refused = scene.session.begin();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), app_error("secureField", "Le champ actif masque la saisie."));
    // The open one is left as it was.
    scene.world.focus(scene.editor, scene.entry);
    ASSERT_TRUE(scene.session.update("un deux"));
    EXPECT_EQ(scene.text(), "Avant un deux après");

    scene.world.activate(std::nullopt);
    // A fresh scene with no active window: begin finds no field to write into.
    Scene empty;
    empty.world.activate(std::nullopt);
    EXPECT_EQ(empty.code_of(empty.session.begin()), "liveUnavailable");
}

TEST(LiveText, ASecondBeginStartsAfreshWithoutTouchingTheField)
{
    Scene scene;
    ASSERT_TRUE(scene.session.begin());
    ASSERT_TRUE(scene.session.update("premier"));
    scene.world.field(scene.entry).caret = 0;
    // The second begin leaves the earlier text in place and starts at the caret, now at 0. The
    // next partial therefore lands at the very start of the field.
    ASSERT_TRUE(scene.session.begin());
    EXPECT_EQ(scene.text(), "Avant premier après");
    ASSERT_TRUE(scene.session.update("second "));
    EXPECT_EQ(scene.text(), "second Avant premier après");
}

struct MoveCase {
    char const* name;
    // Changes the desktop after the first update, and decides which refusal the next update must
    // give.
    std::function<void(Scene&)> move;
    std::string code;
    std::string message;
};

void PrintTo(MoveCase const& value, std::ostream* out)
{
    *out << value.name;
}

class LiveTextMoves : public testing::TestWithParam<MoveCase> {};

TEST_P(LiveTextMoves, StopForGoodAndLeaveTheFieldAlone)
{
    Scene scene;
    ASSERT_TRUE(scene.session.begin());
    ASSERT_TRUE(scene.session.update("je"));
    GetParam().move(scene);
    auto refused = scene.session.update("je suis");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), app_error(GetParam().code, GetParam().message));
    // Back in place, the stored failure still answers, without a look at the screen.
    scene.world.field(scene.entry).description.password = false;
    scene.world.focus(scene.editor, scene.entry);
    EXPECT_EQ(scene.code_of(scene.session.update("je suis là")), GetParam().code);
    EXPECT_EQ(scene.code_of(scene.session.finalize("Je suis là.")), GetParam().code);
    // The field keeps the text of the last update that succeeded.
    EXPECT_EQ(scene.text(), "Avant je après");
    EXPECT_TRUE(scene.session.rollback());
    EXPECT_EQ(scene.text(), "Avant je après");
}

// Another window, or no window at all, answers targetChanged. No focused field, or another field
// in the same window, answers focusLost. The field turning into a password field answers
// secureField.
INSTANTIATE_TEST_SUITE_P(Cases, LiveTextMoves, testing::Values(MoveCase { "OtherWindow", [](Scene& s) { s.world.focus(s.elsewhere, s.password); }, "targetChanged", "La fenêtre cible a changé." }, MoveCase { "NoWindow", [](Scene& s) { s.world.activate(std::nullopt); }, "targetChanged", "La fenêtre cible a changé." }, MoveCase { "NoFieldInTheWindow", [](Scene& s) { s.world.windows[s.editor].focused_path = "/none"; }, "focusLost", "Le champ visé n’est plus au premier plan." }, MoveCase { "OtherField", [](Scene& s) { s.world.focus(s.editor, s.other); }, "focusLost", "Le champ visé n’est plus au premier plan." }, MoveCase { "BecamePassword", [](Scene& s) { s.world.field(s.entry).description.password = true; }, "secureField", "Le champ actif masque la saisie." }),
    [](testing::TestParamInfo<MoveCase> const& param) { return std::string(param.param.name); });

TEST(LiveText, AnApplicationTooBusyToAnswerFailsOnlyThatWrite)
{
    Scene scene;
    ASSERT_TRUE(scene.session.begin());
    ASSERT_TRUE(scene.session.update("je"));
    auto& editor = scene.world.windows[scene.editor];
    std::string const focused = editor.focused_path;
    // The accessibility layer gets no answer from the editor in time.
    editor.focused_path = "/none";
    // The editor reports no focused element and does not answer the focus query in time.
    editor.without_focus = platform::FocusAnswer::NoAnswer;
    EXPECT_EQ(scene.code_of(scene.session.update("je suis")), "focusLost");
    EXPECT_EQ(scene.text(), "Avant je après");
    // Answering again, the field is written and the cancel takes the text back.
    editor.focused_path = focused;
    // Unlike a move, this failure is not kept: once the editor answers again, the next update
    // writes and the session goes on.
    ASSERT_TRUE(scene.session.update("je suis"));
    EXPECT_EQ(scene.text(), "Avant je suis après");
    ASSERT_TRUE(scene.session.rollback());
    EXPECT_EQ(scene.text(), "Avant  après");
}

TEST(LiveText, RollbackOfAHealthySessionInAMovedFieldAnswersTheRefusal)
{
    Scene scene;
    ASSERT_TRUE(scene.session.begin());
    ASSERT_TRUE(scene.session.update("je"));
    scene.world.focus(scene.editor, scene.other);
    // Rollback in a moved field answers focusLost and still clears the slot, leaving the live text
    // where it is.
    EXPECT_EQ(scene.code_of(scene.session.rollback()), "focusLost");
    EXPECT_FALSE(scene.session.slot_for_tests().lock().value()->has_value());
    EXPECT_EQ(scene.text(), "Avant je après");
}

TEST(LiveText, FinalizeWithEmptyTextErasesTheLiveText)
{
    Scene scene;
    ASSERT_TRUE(scene.session.begin());
    ASSERT_TRUE(scene.session.update("provisoire"));
    // An empty final text removes the live text, restoring the field as it was before begin.
    ASSERT_TRUE(scene.session.finalize(""));
    EXPECT_EQ(scene.text(), "Avant  après");
    EXPECT_FALSE(scene.session.slot_for_tests().lock().value()->has_value());
}

TEST(LiveText, TheSameTextIsWrittenAgain)
{
    Scene scene;
    ASSERT_TRUE(scene.session.begin());
    ASSERT_TRUE(scene.session.update("même"));
    ASSERT_TRUE(scene.session.update("même"));
    // An unchanged text is not skipped: both updates call set_text.
    EXPECT_EQ(scene.world.set_text_calls, 2);
}

TEST(LiveText, UnreadableIdentitiesOnBothSidesPass)
{
    Scene scene;
    // The object paths are cleared on the field, on the window's report of its focused element,
    // and on the scene's own id. Empty paths on both sides must not count as a different field.
    scene.world.field(scene.entry).description.id.object_path.clear();
    scene.world.windows[scene.editor].focused_path.clear();
    scene.entry.object_path.clear();
    ASSERT_TRUE(scene.session.begin());
    ASSERT_TRUE(scene.session.update("ok"));
    EXPECT_EQ(scene.text(), "Avant ok après");
}

TEST(LiveText, ControlCharactersNeverBecomeKeys)
{
    Scene scene(Route::Select);
    ASSERT_TRUE(scene.session.begin());
    // On the Select route the text is typed. The newline and tab become spaces and the \x08
    // character is dropped, so no control key is ever sent.
    ASSERT_TRUE(scene.session.update("ligne\nsuite\tfin\x08"));
    EXPECT_EQ(scene.world.typed, std::vector<std::string> { "ligne suite fin" });
    EXPECT_EQ(scene.world.backspaces, 0);
    ASSERT_TRUE(scene.session.rollback());
    EXPECT_EQ(scene.text(), "Avant  après");
}

TEST(LiveText, RollbackOverASelectionErasesOnlyWhatIsSeenSelected)
{
    Scene scene(Route::Select);
    ASSERT_TRUE(scene.session.begin());
    ASSERT_TRUE(scene.session.update("je"));
    // The toolkit takes the selection request without selecting: a Backspace
    // would erase the character before the caret instead.
    scene.world.selection_not_shown = true;
    // Rollback still answers success. With no selection seen, it sends no Backspace and leaves the
    // text as it is.
    EXPECT_TRUE(scene.session.rollback());
    EXPECT_EQ(scene.world.backspaces, 0);
    EXPECT_EQ(scene.text(), "Avant je après");
}

TEST(LiveText, PoisonedSlotMakesEveryCommandUnavailable)
{
    Scene scene;
    // The slot's lock guard is still alive while the exception leaves the block. From then on
    // every command answers liveInsertionUnavailable, and the field stays untouched.
    try {
        auto guard = scene.session.slot_for_tests().lock();
        throw std::runtime_error("holder failed");
    } catch (std::runtime_error const&) {
    }
    auto const unavailable = app_error("liveInsertionUnavailable", "L’insertion live est indisponible.");
    EXPECT_EQ(scene.session.begin().error(), unavailable);
    EXPECT_EQ(scene.session.update("x").error(), unavailable);
    EXPECT_EQ(scene.session.finalize("x").error(), unavailable);
    EXPECT_EQ(scene.session.rollback().error(), unavailable);
    EXPECT_EQ(scene.text(), "Avant  après");
}

}
