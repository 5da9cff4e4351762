/*
 * Checks the rules an audio file name must pass and the text shown for a name. Each parameterised
 * case gives a name and the expected reason, and the test rebuilds the full detail "« name » :
 * reason" with the fixed code and message, so one table covers length, characters and reserved
 * device names in the order check_audio_file_name applies them. Separate tests cover the room left
 * for staged_name's prefix and how file_name_text replaces ill-formed UTF-8.
 */
#include "audio_archive/audio_file_names.h"

#include <gtest/gtest.h>

using namespace tovrelin;
using namespace tovrelin::audio_archive;

namespace {

struct NameCase {
    char const* label;
    std::string name;
    // Empty when the name passes.
    std::string reason;
};

// Repeats a multi-byte piece to reach an exact byte count.
std::string repeated(std::string_view piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Lets gtest print the label instead of dumping the struct's bytes when a case fails.
void PrintTo(NameCase const& c, std::ostream* out)
{
    *out << c.label;
}

class FileNameRules : public testing::TestWithParam<NameCase> {};

TEST_P(FileNameRules, RefuseWithTheFirstRuleThatFails)
{
    NameCase const& c = GetParam();
    auto checked = check_audio_file_name(c.name);
    if (c.reason.empty()) {
        EXPECT_TRUE(checked) << checked.error().debug();
        return;
    }
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().code, "meetingAudioNameRejected");
    EXPECT_EQ(checked.error().message, "Ce nom de fichier audio est refusé.");
    EXPECT_EQ(checked.error().detail, "« " + c.name + " » : " + c.reason);
}

// Length is counted in bytes and checked before any character rule: 251 a's plus .wav is 255 bytes
// and passes, 252 gives 256 and fails; each é is two bytes, so 127 of them plus a is 255 while 128
// is 257; 300 slashes report the length, not the slash.
INSTANTIATE_TEST_SUITE_P(Length, FileNameRules,
    testing::Values(
        NameCase { "empty", "", "nom vide" },
        NameCase { "255 bytes", std::string(251, 'a') + ".wav", "" },
        NameCase { "256 bytes", std::string(252, 'a') + ".wav", "256 octets, la limite est de 255" },
        NameCase { "255 bytes counted in bytes, not letters", repeated("é", 127) + "a", "" },
        NameCase { "257 bytes of two-byte letters", repeated("é", 128) + "a", "257 octets, la limite est de 255" },
        NameCase { "overlong and holding a slash", std::string(300, '/'), "300 octets, la limite est de 255" }),
    [](auto const& instance) { return std::to_string(instance.index); });

// Characters are scanned from the left and the first of '/', '\\', ':' or NUL is reported,
// backslash and NUL in escaped form; exactly . and .. are refused as folders, while three dots,
// other characters Windows refuses, trailing dots and spaces, and a leading dot all pass.
INSTANTIATE_TEST_SUITE_P(Characters, FileNameRules,
    testing::Values(
        NameCase { "dot", ".", "désigne un dossier, pas un fichier" },
        NameCase { "dot dot", "..", "désigne un dossier, pas un fichier" },
        NameCase { "three dots pass", "...", "" },
        NameCase { "colon", "a:b.wav", "caractère interdit ':'" },
        NameCase { "backslash shown doubled", "a\\b.wav", "caractère interdit '\\\\'" },
        NameCase { "slash before colon", "a/b:c", "caractère interdit '/'" },
        NameCase { "colon before slash", "a:b/c", "caractère interdit ':'" },
        NameCase { "parent escape", "../x.wav", "caractère interdit '/'" },
        NameCase { "NUL shown as backslash zero", std::string("a\0b", 3), "caractère interdit '\\0'" },
        NameCase { "other Windows characters pass", "what?*<>|\".wav", "" },
        NameCase { "trailing dots and spaces pass", "take . ", "" },
        NameCase { "staged names are names", ".pending-a.wav", "" }),
    [](auto const& instance) { return std::to_string(instance.index); });

// Device names match without regard to case on the part before the first dot, ignoring trailing
// spaces and dots, so "lpt9 .wav", "NUL.tar.gz" and "aux.." are refused; COM0, COM10, CONIN, a
// leading space and a non-ASCII superscript digit pass.
INSTANTIATE_TEST_SUITE_P(ReservedDevices, FileNameRules,
    testing::Values(
        NameCase { "con.wav", "con.wav", "nom de périphérique réservé" },
        NameCase { "Con", "Con", "nom de périphérique réservé" },
        NameCase { "COM1.txt", "COM1.txt", "nom de périphérique réservé" },
        NameCase { "space before the dot", "lpt9 .wav", "nom de périphérique réservé" },
        NameCase { "NUL.tar.gz", "NUL.tar.gz", "nom de périphérique réservé" },
        NameCase { "aux with trailing dots", "aux..", "nom de périphérique réservé" },
        NameCase { "prn", "prn", "nom de périphérique réservé" },
        NameCase { "COM0 passes", "COM0", "" },
        NameCase { "COM10 passes", "COM10", "" },
        NameCase { "CONIN.wav passes", "CONIN.wav", "" },
        NameCase { "leading space passes", " CON", "" },
        NameCase { "superscript digit passes", "COM\xC2\xB9", "" }),
    [](auto const& instance) { return std::to_string(instance.index); });

// staged_name adds .pending-, nine bytes, so a 247-byte name passes alone but its staged form is
// 256; at 246 bytes the staged form is exactly 255 and passes.
TEST(StagedName, LongNamesPassAloneButNotStaged)
{
    std::string const name = std::string(243, 'a') + ".wav"; // 247 bytes
    EXPECT_TRUE(check_audio_file_name(name));
    auto staged = check_audio_file_name(staged_name(name));
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error().detail, "« .pending-" + name + " » : 256 octets, la limite est de 255");
    EXPECT_TRUE(check_audio_file_name(staged_name(std::string(242, 'a') + ".wav")));
}

// Each ill-formed sequence becomes U+FFFD, the bytes EF BF BD, while well-formed two- and
// four-byte sequences pass through unchanged.
TEST(FileNameText, ReplacesEachIllFormedSequenceOnce)
{
    EXPECT_EQ(file_name_text("réunion.wav"), "réunion.wav");
    EXPECT_EQ(file_name_text("a\xFF"
                             "b.wav"),
        "a\xEF\xBF\xBD"
        "b.wav");
    // A truncated three-byte sequence is one replacement, not two.
    EXPECT_EQ(file_name_text("a\xE2\x82.wav"), "a\xEF\xBF\xBD.wav");
    // Surrogates and overlong forms are ill-formed byte by byte.
    EXPECT_EQ(file_name_text("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    // C0 AF is an overlong form: neither byte can begin a valid sequence, so each is replaced on
    // its own.
    EXPECT_EQ(file_name_text("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(file_name_text("\xF0\x9F\x8E\x99.wav"), "\xF0\x9F\x8E\x99.wav");
}

}
