/*
 * Strips non-speech output from an engine transcript. clean_transcript decodes the text to code
 * points and removes runs of music notes, bracketed marks whose inside normalises to a listed
 * non-speech word, and tags named by such a word. It then collapses blanks, trims, and rejects the
 * whole text when, lower-cased and stripped of end punctuation, it equals a stock phrase. Bracket
 * insides and the word list are compared in the one normal form from normalise_inside, so case,
 * punctuation and hyphens do not matter. ICU supplies the character properties and the
 * lower-casing.
 */
#include "whisper/transcript_cleanup.h"

#include "text/utf16.h"
#include "text/utf8.h"
#include "text/white_space.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <vector>

namespace tovrelin::whisper {

namespace {

// Matched in two ways: in normal form against bracket insides, and as raw lower-case ASCII against
// tag names. Entries with a blank or a hyphen can therefore only match as brackets.
constexpr std::array<std::u32string_view, 35> NonSpeechWords {
    U"music",
    U"musique",
    U"inaudible",
    U"silence",
    U"blank audio",
    U"blank",
    U"applause",
    U"applaudissements",
    U"laughter",
    U"laughing",
    U"rires",
    U"rire",
    U"coughing",
    U"cough",
    U"pause",
    U"noise",
    U"bruit",
    U"nospeech",
    U"no speech",
    U"unintelligible",
    U"incomprensible",
    U"credits",
    U"intro",
    U"outro",
    U"humming",
    U"cheering",
    U"clapping",
    U"crying",
    U"sous-titres",
    U"subtitles",
    U"theme",
    U"instrumental",
    U"speaking",
    U"unknown",
    U"gap",
};

// Lines the engine writes on near-silence that nobody said: video subtitle
// stock phrases and subtitle credits of a community subtitling website.
constexpr std::array<std::u32string_view, 10> StockPhrases {
    U"[music]",
    U"[musique]",
    U"thanks for watching",
    U"sous-titrage st' 501",
    U"sous-titrage société radio-canada",
    U"merci d'avoir regardé cette vidéo",
    U"sous-titres réalisés par la communauté d'amara.org",
    U"sous-titres réalisés para la communauté d'amara.org",
    U"subtitles by the amara.org community",
    U"subtitles made by the amara.org community",
};

// Covers only the four code points of this range.
bool is_music_note(char32_t c)
{
    return c >= U'\u2669' && c <= U'\u266C';
}

bool is_blank(char32_t c)
{
    // Only space and tab count, so collapse_blanks leaves other white space as it is.
    return c == U' ' || c == U'\t';
}

bool is_line_break(char32_t c)
{
    return c == U'\n' || c == U'\r';
}

bool is_alphanumeric(char32_t c)
{
    // Digits of other scripts and number signs count too, so "(2)" normalises to "2", which is no
    // listed word, and stays.
    auto cp = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC))
        return true;
    auto type = u_charType(cp);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_ascii_letter(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

char32_t ascii_lower(char32_t c)
{
    return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
}

// Full Unicode lower-casing (context-free for a single character).
std::u32string lower_case(std::u32string_view text)
{
    std::u16string const utf16 = text::code_points_to_utf16(text);
    // Sixteen units of slack cover most growth from lower-casing in one call; a longer result is
    // redone at the exact size ICU reported.
    std::u16string lowered(utf16.size() + 16, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = u_strToLower(reinterpret_cast<UChar*>(lowered.data()), static_cast<int32_t>(lowered.size()), reinterpret_cast<UChar const*>(utf16.data()), static_cast<int32_t>(utf16.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        lowered.assign(static_cast<std::size_t>(length), u'\0');
        status = U_ZERO_ERROR;
        length = u_strToLower(reinterpret_cast<UChar*>(lowered.data()), static_cast<int32_t>(lowered.size()), reinterpret_cast<UChar const*>(utf16.data()), static_cast<int32_t>(utf16.size()), "", &status);
    }
    if (U_FAILURE(status))
        return std::u32string(text);
    lowered.resize(static_cast<std::size_t>(length));
    return text::utf16_to_code_points(lowered);
}

// The bracket normal form: letters and digits lower-cased, runs of anything
// else one blank, music notes ignored.
std::u32string normalise_inside(std::u32string_view inside, bool& has_note)
{
    // For example, "(  Sous-Titres! )" has the inside "  Sous-Titres! ". The leading blanks are
    // skipped while the result is empty, "-" becomes one blank, and "! " becomes one blank that is
    // then popped, giving "sous titres". That is also the normal form of the entry "sous-titres".
    std::u32string normal;
    bool last_was_blank = false;
    for (char32_t c : inside) {
        if (is_music_note(c)) {
            has_note = true;
            continue;
        }
        if (is_alphanumeric(c)) {
            // Each character is lower-cased on its own, and the result may be more than one code
            // point.
            normal += lower_case(std::u32string_view(&c, 1));
            last_was_blank = false;
        } else if (!normal.empty() && !last_was_blank) {
            normal.push_back(U' ');
            last_was_blank = true;
        }
    }
    if (last_was_blank)
        normal.pop_back();
    return normal;
}

// The words in the form a bracket's inside takes, so that an entry with a
// hyphen ("sous-titres") can match too.
std::vector<std::u32string> const& normal_non_speech_words()
{
    // Built once, on first use; a function-local static is initialised thread-safely.
    static std::vector<std::u32string> const words = [] {
        std::vector<std::u32string> normal;
        for (auto word : NonSpeechWords) {
            bool ignored = false;
            normal.push_back(normalise_inside(word, ignored));
        }
        return normal;
    }();
    return words;
}

bool is_non_speech_word(std::u32string_view word)
{
    auto const& words = normal_non_speech_words();
    return std::find(words.begin(), words.end(), word) != words.end();
}

// A tag test at a "<"; answers the end of what to drop, or nothing when the
// "<" is plain text.
std::optional<std::size_t> tag_end(std::u32string_view text, std::size_t at)
{
    std::size_t size = text.size();
    // A "<" at the very end is plain text.
    if (at + 1 >= size)
        return std::nullopt;
    // A span from "<|" to "|>" is dropped whole. For example, in "a<|en|>b" the tag at index 1
    // ends at 7, leaving "ab"; without a closing "|>" the "<" stays.
    if (text[at + 1] == U'|') {
        auto bar = text.find(U'|', at + 2);
        if (bar == std::u32string_view::npos || bar + 1 >= size || text[bar + 1] != U'>')
            return std::nullopt;
        return bar + 2;
    }
    bool closing = text[at + 1] == U'/';
    std::size_t name_start = closing ? at + 2 : at + 1;
    if (name_start >= size)
        return std::nullopt;
    std::size_t name_end = name_start;
    while (name_end < size && is_ascii_letter(text[name_end]))
        ++name_end;
    // A name that runs to the end of the text has no ">" after it, so it is plain text.
    if (name_end == name_start || name_end >= size)
        return std::nullopt;
    std::u32string name;
    for (std::size_t i = name_start; i < name_end; ++i)
        name.push_back(ascii_lower(text[i]));
    // Compared with the raw list rather than the normal forms, so only all-letter entries can
    // match.
    if (std::find(NonSpeechWords.begin(), NonSpeechWords.end(), name) == NonSpeechWords.end())
        return std::nullopt;

    bool self_closing = false;
    std::size_t close = name_end;
    // Any "/" before the ">" makes the tag self-closing, as in "<music/>".
    while (close < size && text[close] != U'>') {
        if (text[close] == U'/')
            self_closing = true;
        ++close;
    }
    if (close >= size)
        return std::nullopt;
    std::size_t after_tag = close + 1;
    if (closing || self_closing)
        return after_tag;

    std::u32string wanted = U"</" + name + U">";
    // An opening tag also drops everything up to the matching closing tag, compared
    // case-insensitively. For example, "<music>la la</MUSIC> hi" keeps " hi". Without a closing
    // tag, only the opening tag goes.
    for (std::size_t i = after_tag; i + wanted.size() <= size; ++i) {
        bool match = true;
        for (std::size_t k = 0; k < wanted.size() && match; ++k)
            match = ascii_lower(text[i + k]) == wanted[k];
        if (match)
            return i + wanted.size();
    }
    return after_tag;
}

std::u32string remove_marks(std::u32string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = text[i];
        if (is_music_note(c)) {
            // A whole run of notes is dropped at once.
            while (i < text.size() && is_music_note(text[i]))
                ++i;
            continue;
        }
        if (c == U'(' || c == U'[' || c == U'{') {
            char32_t closing = c == U'(' ? U')' : c == U'[' ? U']'
                                                            : U'}';
            // A bracket that is not a mark, or has no closing character, is kept as text. Scanning
            // resumes just after its opening character, so a mark inside it can still be removed.
            auto verdict = is_non_speech_bracket(text, i, closing);
            if (verdict.is_mark) {
                i = verdict.end;
                continue;
            }
        } else if (c == U'<') {
            if (auto end = tag_end(text, i)) {
                i = *end;
                continue;
            }
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

std::u32string collapse_blanks(std::u32string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    // Blanks after a line break are dropped, so lines do not start with a space; a blank before a
    // break is kept.
    bool drop_blanks = false;
    for (char32_t c : text) {
        if (is_blank(c)) {
            if (!drop_blanks)
                out.push_back(U' ');
            drop_blanks = true;
        } else {
            out.push_back(c);
            drop_blanks = is_line_break(c);
        }
    }
    return out;
}

bool is_end_punctuation(char32_t c)
{
    // U+2026 is the one-character ellipsis.
    return c == U'!' || c == U'.' || c == U'?' || c == U'\u2026';
}

}

BracketVerdict is_non_speech_bracket(std::u32string_view text, std::size_t open, char32_t closing)
{
    // The first closing character after open ends the segment. For example, "(Laughter) ok" closes
    // at 9 and gives is_mark with end 10.
    auto close = text.find(closing, open + 1);
    if (close == std::u32string_view::npos)
        return {};
    bool has_note = false;
    std::u32string normal = normalise_inside(text.substr(open + 1, close - open - 1), has_note);
    // An inside with no letters or digits is a mark only if it held a music note; otherwise it
    // must equal a listed word in normal form.
    bool mark = normal.empty() ? has_note : is_non_speech_word(normal);
    return { mark, close + 1 };
}

std::optional<std::string> clean_transcript(std::string_view text)
{
    std::u32string decoded = text::decode_utf8_lossy(text);
    std::u32string collapsed = collapse_blanks(remove_marks(decoded));

    std::u32string_view trimmed = text::trim_white_space(collapsed);
    // Returns nothing when only marks and blanks were left.
    if (trimmed.empty())
        return std::nullopt;

    // Lower-casing and end-punctuation stripping apply only to the comparison, so the returned
    // text keeps its case and punctuation. For example, "Thanks for watching!" matches a stock
    // phrase, but "Thanks, for watching" does not.
    std::u32string lowered = lower_case(trimmed);
    std::u32string_view comparison = lowered;
    while (!comparison.empty() && is_end_punctuation(comparison.front()))
        comparison.remove_prefix(1);
    while (!comparison.empty() && is_end_punctuation(comparison.back()))
        comparison.remove_suffix(1);
    // Trimmed again because stripping punctuation can expose blanks, as in "... thanks for
    // watching .".
    comparison = text::trim_white_space(comparison);
    if (std::find(StockPhrases.begin(), StockPhrases.end(), comparison) != StockPhrases.end())
        return std::nullopt;

    return text::code_points_to_utf8(trimmed);
}

}
