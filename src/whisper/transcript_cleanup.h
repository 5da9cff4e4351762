#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tovrelin::whisper {

// Removes what the engine writes besides speech (bracketed sound marks, music
// notes, special tags, subtitle stock phrases). Nothing when no speech is
// left. Pure; never fails; input that is not UTF-8 is read lossily.
std::optional<std::string> clean_transcript(std::string_view text);

struct BracketVerdict {
    bool is_mark = false;
    std::size_t end = 0; // just after the closing character; meaningful when is_mark
};

// Whether the segment opened at `open` (an index into `text`) and closed by
// the first following `closing` is a non-speech mark.
BracketVerdict is_non_speech_bracket(std::u32string_view text, std::size_t open, char32_t closing);

}
