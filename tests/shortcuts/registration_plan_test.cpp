/*
 * Checks plan_registration, which turns ShortcutSettings into the mode plus an ordered list of
 * bindings. When a check fails, it answers the first failing check instead, as an app error with a
 * code and a French message. The refusal table covers the mode, the limit of four combinations,
 * blank dictation, transform ids and collisions. The two direct tests cover the order and
 * positions of accepted bindings, and the hold keys that hotkey_set derives from them.
 */
#include "shortcuts/registration_plan.h"

#include <gtest/gtest.h>

using namespace tovrelin;
using namespace tovrelin::shortcuts;

namespace {

// The smallest accepted settings: one dictation combination in toggle mode. Each refusal case
// changes just one thing on top of it.
ShortcutSettings minimal()
{
    ShortcutSettings s;
    s.dictation = { "Alt+Space" };
    s.mode = "toggle";
    return s;
}

struct RefusalCase {
    char const* name;
    // A captureless lambda converts to this pointer, so each case can edit the settings in place.
    void (*change)(ShortcutSettings&);
    char const* code;
    char const* message;
};

void PrintTo(RefusalCase const& value, std::ostream* out)
{
    *out << value.name;
}

class RefusedSettings : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedSettings, AnswerTheirCodeAndMessage)
{
    auto settings = minimal();
    GetParam().change(settings);
    auto plan = plan_registration(settings);
    ASSERT_FALSE(plan);
    // The code and the message are compared together through app_error.
    EXPECT_EQ(plan.error(), app_error(GetParam().code, GetParam().message));
}

constexpr char const* collision = "Deux raccourcis Tovrelin utilisent la même combinaison.";
constexpr char const* required = "Le raccourci de dictation est obligatoire.";
constexpr char const* transform = "Chaque transformation exige un identifiant et une combinaison.";

// A blank entry still counts toward the limit of four, so five entries fail even when one or all
// are blank. "Alt+Alt+Space" collides with dictation's "Alt+Space" because a repeated modifier
// gives the same bitmask and main key. Likewise, the order and case of the keys make no difference
// to a collision.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedSettings,
    testing::Values(
        RefusalCase { "ModeHoldOrDoubleTap", [](auto& s) { s.mode = "holdOrDoubleTap"; }, "shortcutModeInvalid", "Le mode de raccourci doit être « toggle » ou « hold »." },
        RefusalCase { "ModeEmpty", [](auto& s) { s.mode = ""; }, "shortcutModeInvalid", "Le mode de raccourci doit être « toggle » ou « hold »." },
        RefusalCase { "FiveCopiesOneBlank", [](auto& s) { s.copy = { "Ctrl+1", "Ctrl+2", "", "Ctrl+3", "Ctrl+4" }; }, "shortcutInvalid", "Quatre combinaisons au maximum par action." },
        RefusalCase { "FiveOnLastSlot", [](auto& s) { s.dictate_to_calendar = { "", "", "", "", "" }; }, "shortcutInvalid", "Quatre combinaisons au maximum par action." },
        RefusalCase { "UnparsableCopy", [](auto& s) { s.copy = { "Ctrl+Delete" }; }, "shortcutInvalid", "Touche « Delete » non prise en charge. Exemple : Alt+Space ou Ctrl+Shift+M." },
        RefusalCase { "DictationBlanksOnly", [](auto& s) { s.dictation = { " ", "" }; }, "shortcutInvalid", required },
        RefusalCase { "DictationEmpty", [](auto& s) { s.dictation = {}; }, "shortcutInvalid", required },
        // The hold list keeps blank dictation entries, and a blank does not parse.
        RefusalCase { "DictationWithBlank", [](auto& s) { s.dictation = { "Alt+Space", " " }; }, "shortcutInvalid", "Choisissez une touche principale, par exemple Alt+Space." },
        RefusalCase { "TransformBareId", [](auto& s) { s.transforms = { { "transform:", "Ctrl+T" } }; }, "shortcutInvalid", transform },
        RefusalCase { "TransformBlankId", [](auto& s) { s.transforms = { { "transform:  ", "Ctrl+T" } }; }, "shortcutInvalid", transform },
        RefusalCase { "TransformOtherPrefix", [](auto& s) { s.transforms = { { "macro:x", "Ctrl+T" } }; }, "shortcutInvalid", transform },
        RefusalCase { "TransformBlankCombo", [](auto& s) { s.transforms = { { "transform:x", "  " } }; }, "shortcutInvalid", transform },
        RefusalCase { "TransformUnparsable", [](auto& s) { s.transforms = { { "transform:x", "T" } }; }, "shortcutInvalid", "Ajoutez Alt, Ctrl, Shift ou Win pour éviter les déclenchements accidentels." },
        RefusalCase { "SameComboTwiceInASlot", [](auto& s) { s.copy = { "Ctrl+Shift+M", "shift + ctrl + m" }; }, "shortcutCollision", collision },
        RefusalCase { "AcrossSlots", [](auto& s) { s.paste = { "Alt+Alt+Space" }; }, "shortcutCollision", collision },
        RefusalCase { "WithATransform", [](auto& s) { s.transforms = { { "transform:a", "CTRL+SHIFT+M" } }; s.hands_free = { "Ctrl+Shift+M" }; }, "shortcutCollision", collision },
        // The first failing check wins: the mode comes before everything else.
        RefusalCase { "ModeBeforeCombos", [](auto& s) { s.mode = "x"; s.dictation = {}; }, "shortcutModeInvalid", "Le mode de raccourci doit être « toggle » ou « hold »." }),
    [](auto const& test_case) { return std::string(test_case.param.name); });

TEST(PlanRegistration, BuildsBindingsInSlotOrderWithPositionsAndTrimmedTexts)
{
    ShortcutSettings s;
    // The mode is trimmed and matched without regard to case, so "  HOLD " means hold.
    s.mode = "  HOLD ";
    s.dictation = { "Alt+Space", "Ctrl+Shift+D" };
    s.copy = { "", " Ctrl+Alt+C " };
    s.voice_command = { "Ctrl+Alt+V" };
    s.dictate_to_email = { "Ctrl+Alt+E" };
    s.transforms = { { "transform: t1", "Ctrl+Alt+1" }, { "transform:t2", "Ctrl+Alt+2" } };
    auto plan = plan_registration(s);
    ASSERT_TRUE(plan) << plan.error().message;
    EXPECT_EQ(plan->mode, ShortcutMode::Hold);
    std::vector<std::tuple<std::string, std::uint32_t, std::string>> got;
    for (std::size_t i = 0; i < plan->bindings.size(); ++i)
        got.emplace_back(plan->bindings[i].slot, plan->bindings[i].index, plan->texts[i]);
    // The blank first copy entry is dropped but keeps its position, so the copy binding has index
    // 1. Every transform binding has index 0.
    std::vector<std::tuple<std::string, std::uint32_t, std::string>> const expected {
        { "dictation", 0, "Alt+Space" },
        { "dictation", 1, "Ctrl+Shift+D" },
        { "copy", 1, "Ctrl+Alt+C" },
        { "voiceCommand", 0, "Ctrl+Alt+V" },
        { "dictateToEmail", 0, "Ctrl+Alt+E" },
        // A transform's slot id is kept as given, untrimmed.
        { "transform: t1", 0, "Ctrl+Alt+1" },
        { "transform:t2", 0, "Ctrl+Alt+2" },
    };
    EXPECT_EQ(got, expected);
    // Ctrl+Shift+D gives Ctrl 2 plus Shift 4, which is 6.
    EXPECT_EQ(plan->bindings[1].modifiers, 6u);
    EXPECT_EQ(plan->bindings[1].main_key, 'D');

    // Hold mode ends a hold on any key of any dictation combination.
    EXPECT_EQ(plan->hotkey_set().hold_keys, (std::vector<std::uint16_t> { 16, 17, 18, 32, 'D' }));
    plan->mode = ShortcutMode::Toggle;
    // Toggle mode has no hold keys but keeps all seven bindings.
    EXPECT_TRUE(plan->hotkey_set().hold_keys.empty());
    EXPECT_EQ(plan->hotkey_set().bindings.size(), 7u);
}

TEST(PlanRegistration, AcceptsABlankCopyEntryAndAnyNumberOfTransforms)
{
    auto s = minimal();
    // A blank copy entry is accepted, unlike a blank dictation entry.
    s.copy = { "Ctrl+Alt+C", " " };
    for (int i = 1; i <= 24; ++i) {
        // F1 to F24 under two different modifier pairs give 48 distinct transforms, so there is no
        // collision and no count limit applies to transforms.
        s.transforms.push_back({ "transform:a" + std::to_string(i), "Ctrl+Alt+F" + std::to_string(i) });
        s.transforms.push_back({ "transform:b" + std::to_string(i), "Ctrl+Shift+F" + std::to_string(i) });
    }
    auto plan = plan_registration(s);
    ASSERT_TRUE(plan) << plan.error().message;
    // The two extra bindings come from dictation and the one non-blank copy entry.
    EXPECT_EQ(plan->bindings.size(), 2u + 48u);
}

}
