#pragma once

#include "platform/desktop.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tovrelin::field_context {

// A field's text around its caret; offsets in UTF-16 units.
struct FieldText {
    std::string before;
    // From the caret on, the selected text included.
    std::string after;
    std::size_t caret = 0;
    // The selected text, when it holds something besides white space.
    std::optional<std::string> selection;

    bool operator==(FieldText const&) const = default;
};

// The focused field of the window in front, as the accessibility layer tells it.
struct FocusedFieldSnapshot {
    platform::ElementId element;
    platform::ElementDescription description;
    // Empty texts, no selection and caret 0 for a password field or a field
    // whose text cannot be read.
    FieldText text;
    platform::WindowId window = 0;
    bool is_password = false;
};

struct CaretContext {
    platform::ElementId element;
    platform::WindowId window = 0;
    std::string before;
};

// The caret counts from the selection's start when there is a selection.
FieldText field_text_of_reading(platform::FieldTextReading const& reading);

std::optional<FieldText> read_field_text(platform::FieldAccess& fields, platform::ElementId const& element);

// The focused element of the window in front, with that window.
struct FocusedElementInWindow {
    platform::ElementDescription description;
    platform::WindowId window = 0;
};
// `silent`, when given, is set when the application did not answer in
// time: then nothing means "unknown", not "no element".
std::optional<FocusedElementInWindow> focused_element_in_front(platform::Desktop& desktop, bool* silent = nullptr);

// Every failure answers false.
bool is_focused_field_password(platform::Desktop& desktop);

FocusedFieldSnapshot snapshot_field_element(platform::FieldAccess& fields, platform::ElementDescription const& element, platform::WindowId window);
std::optional<FocusedFieldSnapshot> read_focused_field(platform::Desktop& desktop, bool* silent = nullptr);
// Nothing for no focused field or a password field.
std::optional<CaretContext> read_caret_context(platform::Desktop& desktop, bool* silent = nullptr);

// Selects `text` at `offset` (UTF-16 units) after checking that the field
// holds it there; an empty text places the caret.
Result<void> select_field_range(platform::FieldAccess& fields, platform::ElementId const& element, std::size_t offset, std::string_view text);

// Every CR LF pair becomes LF, then every remaining CR becomes LF.
std::string normalise_line_breaks(std::string_view text);

// Whether the text before the caret now shows the inserted text landed.
bool insertion_landed(std::string_view before_old, std::string_view before_new, std::string_view inserted);

// The value with `old_length` UTF-16 units at `offset` replaced (both
// clamped to the value).
std::string splice_field_value(std::string_view value, std::size_t offset, std::size_t old_length, std::string_view replacement);

}
