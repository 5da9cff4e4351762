/*
 * Checks clean_transcript and is_non_speech_bracket. clean_transcript strips non-speech marks,
 * notes, certain tags, special tokens and stock subtitle phrases from engine text, collapses
 * blanks, and gives no value when nothing is left. is_non_speech_bracket decides whether a bracket
 * starting at a given index is such a mark and where it ends. Each case pairs an input with its
 * expected result.
 */
#include "whisper/transcript_cleanup.h"

#include <gtest/gtest.h>

namespace tovrelin::whisper {
namespace {

struct CleanupCase {
    char const* name;
    std::string input;
    // std::nullopt means the cleaning left nothing, which is different from an empty string.
    std::optional<std::string> cleaned;
};

void PrintTo(CleanupCase const& value, std::ostream* out)
{
    *out << value.name;
}

class CleanTranscript : public ::testing::TestWithParam<CleanupCase> {};

TEST_P(CleanTranscript, RemovesWhatIsNotSpeech)
{
    // Comparing optionals checks presence as well as text, so an empty string would fail where
    // nullopt is expected.
    EXPECT_EQ(clean_transcript(GetParam().input), GetParam().cleaned);
}

INSTANTIATE_TEST_SUITE_P(Cases, CleanTranscript,
    ::testing::Values(
        CleanupCase { "MusicMarkAlone", "[Musique]", std::nullopt },
        CleanupCase { "MusicMarkThenGreeting", "[Musique] Bonjour !", "Bonjour !" },
        CleanupCase { "LaughterBeforeAWord", "(rires) Bien.", "Bien." },
        CleanupCase { "OtherWordInParenthesesStays", "(note) Bien.", "(note) Bien." },
        CleanupCase { "UnderscoreNormalisesToBlank", "[BLANK_AUDIO]", std::nullopt },
        CleanupCase { "HyphenatedWordMatches", "[Sous-titres] Oui", "Oui" },
        CleanupCase { "NoteOnlyParentheses", "a (\u266a) b", "a b" },
        CleanupCase { "EmptyParenthesesStay", "a () b", "a () b" },
        CleanupCase { "BlankParenthesesStay", "a ( ) b", "a ( ) b" },
        CleanupCase { "NestedBrackets", "(a (music))", "(a )" },
        CleanupCase { "InnerMarkFormsStockPhrase", "[mu(rires)sic]", std::nullopt },
        CleanupCase { "UnclosedBracketStays", "[music", "[music" },
        CleanupCase { "CurlyBraces", "{Applause} Merci", "Merci" },
        CleanupCase { "SpecialToken", "<|endoftext|>Fin", "Fin" },
        CleanupCase { "UnfinishedSpecialTokenStays", "<|abc| x", "<|abc| x" },
        CleanupCase { "MusicTagWithContent", "a <music>la la</MUSIC> b", "a b" },
        CleanupCase { "MusicTagWithoutClosing", "a <music>la la", "a la la" },
        CleanupCase { "SelfClosingTag", "a <silence/> b", "a b" },
        CleanupCase { "ClosingTagAlone", "a </noise> b", "a b" },
        CleanupCase { "OtherTagStays", "<b>gras</b>", "<b>gras</b>" },
        CleanupCase { "TagNameToTheEndStays", "a <music", "a <music" },
        CleanupCase { "LessThanAtTheEnd", "a <", "a <" },
        CleanupCase { "NotesAnywhere", "\u266a\u266bla\u266c vie\u2669", "la vie" },
        CleanupCase { "NotesOnly", "\u266a \u266a\u266b", std::nullopt },
        CleanupCase { "StockPhraseWithCapitalsAndStop", " Thanks for watching. ", std::nullopt },
        CleanupCase { "StockPhraseFollowedByWordsStays", "Thanks for watching, see you", "Thanks for watching, see you" },
        CleanupCase { "SubtitleCreditLine", "Sous-titres réalisés par la communauté d'Amara.org", std::nullopt },
        CleanupCase { "EnglishCreditLine", "Subtitles by the Amara.org community!", std::nullopt },
        CleanupCase { "FrenchStockPhraseWithEllipsis", "Merci d'avoir regardé cette vidéo\u2026", std::nullopt },
        CleanupCase { "StopsOnlyComeBackUnchanged", "...", "..." },
        CleanupCase { "BlanksAndTabsCollapse", "un  \t deux", "un deux" },
        CleanupCase { "BlanksAfterLineBreakDisappear", "un\n   deux\r\n\tdrei", "un\ndeux\r\ndrei" },
        CleanupCase { "UnicodeWhiteSpaceTrimmed", "\u00a0\u3000Salut\u2029", "Salut" },
        CleanupCase { "EmptyInput", "", std::nullopt },
        CleanupCase { "InvalidBytesReadLossily", "ok \xff", "ok \uFFFD" }),
    [](auto const& test_case) { return std::string(test_case.param.name); });

TEST(NonSpeechBracket, EndsAtTheFirstClosingCharacter)
{
    // The mark starts at index 2, the '['. It ends at 14, one past the ']' at 13, and the two
    // exclamation marks inside do not stop it from being a mark.
    std::u32string text = U"x [Applause!!] y";
    auto verdict = is_non_speech_bracket(text, 2, U']');
    EXPECT_TRUE(verdict.is_mark);
    EXPECT_EQ(verdict.end, 14u);
    // Without a closing character there is no mark.
    EXPECT_FALSE(is_non_speech_bracket(U"[no close", 0, U']').is_mark);
    // Letters are lower-cased in full: a capital sharp s becomes "ß".
    EXPECT_FALSE(is_non_speech_bracket(U"[MUSIC\u1E9E]", 0, U']').is_mark);
    // Extra blanks inside the brackets do not prevent a match.
    EXPECT_TRUE(is_non_speech_bracket(U"[  no   speech ]", 0, U']').is_mark);
}

}
}
