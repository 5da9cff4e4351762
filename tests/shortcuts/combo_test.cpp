/*
 * Checks parse_shortcut_combo and join_shortcut_combos. Each accepted text must give a modifier
 * bitmask, a main key and the typed keys in the order written. Each refused text must give its
 * exact French message. Read from the cases, Alt, Ctrl, Shift and Win add 1, 2, 4 and 8 to the
 * bitmask, and as typed keys they read 18, 17, 16 and 91.
 */
#include "shortcuts/combo.h"

#include <gtest/gtest.h>

using namespace tovrelin::shortcuts;

namespace {

struct ParseCase {
    char const* text;
    std::uint32_t modifiers;
    std::uint16_t main_key;
    std::vector<std::uint32_t> keys;
};

// Makes GoogleTest name a failing case by its text.
void PrintTo(ParseCase const& value, std::ostream* out)
{
    *out << value.text;
}

class ParsesCombination : public testing::TestWithParam<ParseCase> {};

TEST_P(ParsesCombination, IntoModifiersMainKeyAndTypedKeys)
{
    auto const& c = GetParam();
    auto combo = parse_shortcut_combo(c.text);
    ASSERT_TRUE(combo) << combo.error();
    EXPECT_EQ(combo->modifiers, c.modifiers);
    EXPECT_EQ(combo->main_key, c.main_key);
    EXPECT_EQ(combo->key_count, c.keys.size());
    // Only the first key_count entries of the combo's fixed key array are compared.
    EXPECT_EQ(std::vector<std::uint32_t>(combo->keys.begin(), combo->keys.begin() + combo->key_count), c.keys);
}

// Ctrl+Shift+M gives 2+4 = 6. F01 is 112 and F24 is 112+23 = 135. "Ctrl++A" shows an empty token
// is skipped. The spaced case shows that non-breaking spaces, ideographic spaces and tabs are
// trimmed. All four modifiers together give 1+2+4+8 = 15.
INSTANTIATE_TEST_SUITE_P(Texts, ParsesCombination,
    testing::Values(
        ParseCase { "ctrl + shift + m", 6, 'M', { 17, 16, 'M' } },
        ParseCase { "CTRL+SHIFT+M", 6, 'M', { 17, 16, 'M' } },
        ParseCase { "Shift+Ctrl+M", 6, 'M', { 16, 17, 'M' } },
        ParseCase { "Alt+Space", 1, 32, { 18, 32 } },
        ParseCase { "option+return", 1, 13, { 18, 13 } },
        ParseCase { "CmdOrControl+Enter", 2, 13, { 17, 13 } },
        ParseCase { "Super+Esc", 8, 27, { 91, 27 } },
        ParseCase { "command+escape", 8, 27, { 91, 27 } },
        ParseCase { "Meta+Tab", 8, 9, { 91, 9 } },
        ParseCase { "Alt+Up", 1, 38, { 18, 38 } },
        ParseCase { "Alt+down", 1, 40, { 18, 40 } },
        ParseCase { "Alt+Left", 1, 37, { 18, 37 } },
        ParseCase { "Alt+Right", 1, 39, { 18, 39 } },
        ParseCase { "Ctrl+7", 2, '7', { 17, '7' } },
        ParseCase { "Ctrl+F24", 2, 135, { 17, 135 } },
        ParseCase { "Ctrl+F01", 2, 112, { 17, 112 } },
        // F alone is the letter, like every other one.
        ParseCase { "Ctrl+f", 2, 'F', { 17, 'F' } },
        ParseCase { "Ctrl++A", 2, 'A', { 17, 'A' } },
        ParseCase { "\u00a0Ctrl\u3000+\tq ", 2, 'Q', { 17, 'Q' } },
        ParseCase { "Alt+Ctrl+Shift+Win+Space", 15, 32, { 18, 17, 16, 91, 32 } },
        // Only the first five typed keys are kept: the main key falls out of the list.
        ParseCase { "Alt+Alt+Ctrl+Shift+Win+Space", 15, 32, { 18, 18, 17, 16, 91 } }));

struct RefusalCase {
    char const* text;
    char const* message;
};

// Makes GoogleTest name a failing case by its text.
void PrintTo(RefusalCase const& value, std::ostream* out)
{
    *out << value.text;
}

class RefusesCombination : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusesCombination, WithItsFrenchMessage)
{
    auto combo = parse_shortcut_combo(GetParam().text);
    ASSERT_FALSE(combo);
    EXPECT_EQ(combo.error(), GetParam().message);
}

// A number too large for any key, as in F99999999999, is refused with its token quoted as typed.
// "ctrl+ delete " shows the quoted token is trimmed but keeps its case. Maj and ⌘ are not among
// the known modifier names.
INSTANTIATE_TEST_SUITE_P(Texts, RefusesCombination,
    testing::Values(
        RefusalCase { "Alt+Space+Tab", "Le raccourci doit contenir une seule touche principale." },
        RefusalCase { "Alt+Ctrl", "Choisissez une touche principale, par exemple Alt+Space." },
        RefusalCase { "", "Choisissez une touche principale, par exemple Alt+Space." },
        RefusalCase { "M", "Ajoutez Alt, Ctrl, Shift ou Win pour éviter les déclenchements accidentels." },
        RefusalCase { "Space", "Ajoutez Alt, Ctrl, Shift ou Win pour éviter les déclenchements accidentels." },
        RefusalCase { "Ctrl+F25", "Touche « F25 » non prise en charge. Exemple : Alt+Space ou Ctrl+Shift+M." },
        RefusalCase { "Ctrl+F0", "Touche « F0 » non prise en charge. Exemple : Alt+Space ou Ctrl+Shift+M." },
        RefusalCase { "Ctrl+F99999999999", "Touche « F99999999999 » non prise en charge. Exemple : Alt+Space ou Ctrl+Shift+M." },
        RefusalCase { "ctrl+ delete ", "Touche « delete » non prise en charge. Exemple : Alt+Space ou Ctrl+Shift+M." },
        RefusalCase { "Maj+A", "Touche « Maj » non prise en charge. Exemple : Alt+Space ou Ctrl+Shift+M." },
        RefusalCase { "⌘+A", "Touche « ⌘ » non prise en charge. Exemple : Alt+Space ou Ctrl+Shift+M." },
        // The first unsupported token is reported before the missing modifier.
        RefusalCase { "Space+Delete", "Le raccourci doit contenir une seule touche principale." },
        RefusalCase { "Delete+Space", "Touche « Delete » non prise en charge. Exemple : Alt+Space ou Ctrl+Shift+M." }));

// Entries are trimmed and blank ones dropped, then the rest are joined with ", ". When nothing is
// left, the answer is nullopt.
TEST(JoinShortcutCombos, TrimsDropsBlanksAndAnswersNothingWhenEmpty)
{
    EXPECT_EQ(join_shortcut_combos({ " Alt+Space ", "", "  ", "Ctrl+Shift+D" }), "Alt+Space, Ctrl+Shift+D");
    EXPECT_EQ(join_shortcut_combos({ " ", "" }), std::nullopt);
    EXPECT_EQ(join_shortcut_combos({}), std::nullopt);
}

}
