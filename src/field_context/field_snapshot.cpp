#include "field_context/field_snapshot.h"

#include "text/utf16.h"
#include "text/white_space.h"

#include <algorithm>

namespace tovrelin::field_context {

FieldText field_text_of_reading(platform::FieldTextReading const& reading)
{
    std::u16string units = text::utf8_to_utf16(reading.text);
    FieldText field;
    std::size_t caret = reading.caret;
    if (reading.selection) {
        auto [start, end] = *reading.selection;
        start = std::min(start, units.size());
        end = std::clamp(end, start, units.size());
        std::string selected = text::utf16_to_utf8(std::u16string_view(units).substr(start, end - start));
        if (!text::is_blank(selected))
            field.selection = std::move(selected);
        caret = start;
    }
    caret = std::min(caret, units.size());
    field.caret = caret;
    field.before = text::utf16_to_utf8(std::u16string_view(units).substr(0, caret));
    field.after = text::utf16_to_utf8(std::u16string_view(units).substr(caret));
    return field;
}

std::optional<FieldText> read_field_text(platform::FieldAccess& fields, platform::ElementId const& element)
{
    auto reading = fields.read_text(element);
    if (!reading)
        return std::nullopt;
    return field_text_of_reading(*reading);
}

std::optional<FocusedElementInWindow> focused_element_in_front(platform::Desktop& desktop, bool* silent)
{
    if (silent)
        *silent = false;
    auto window = desktop.windows->foreground_window();
    if (!window)
        return std::nullopt;
    std::uint32_t process_id = desktop.windows->window_process_id(*window);
    if (process_id == 0)
        return std::nullopt;
    auto reading = desktop.fields->read_focused_element(process_id);
    if (silent)
        *silent = reading.answer == platform::FocusAnswer::NoAnswer;
    if (!reading.element)
        return std::nullopt;
    return FocusedElementInWindow { std::move(*reading.element), *window };
}

bool is_focused_field_password(platform::Desktop& desktop)
{
    auto focused = focused_element_in_front(desktop);
    return focused && focused->description.password;
}

FocusedFieldSnapshot snapshot_field_element(platform::FieldAccess& fields, platform::ElementDescription const& element, platform::WindowId window)
{
    FocusedFieldSnapshot snapshot;
    snapshot.element = element.id;
    snapshot.description = element;
    snapshot.window = window;
    snapshot.is_password = element.password;
    if (!element.password) {
        if (auto text = read_field_text(fields, element.id))
            snapshot.text = std::move(*text);
    }
    return snapshot;
}

std::optional<FocusedFieldSnapshot> read_focused_field(platform::Desktop& desktop, bool* silent)
{
    auto focused = focused_element_in_front(desktop, silent);
    if (!focused)
        return std::nullopt;
    return snapshot_field_element(*desktop.fields, focused->description, focused->window);
}

std::optional<CaretContext> read_caret_context(platform::Desktop& desktop, bool* silent)
{
    auto snapshot = read_focused_field(desktop, silent);
    if (!snapshot || snapshot->is_password)
        return std::nullopt;
    return CaretContext { snapshot->element, snapshot->window, snapshot->text.before };
}

Result<void> select_field_range(platform::FieldAccess& fields, platform::ElementId const& element, std::size_t offset, std::string_view wanted)
{
    auto reading = fields.read_text(element);
    if (!reading)
        return unknown_error("Le champ n’offre pas son texte.");
    std::u16string units = text::utf8_to_utf16(reading->text);
    std::u16string wanted_units = text::utf8_to_utf16(wanted);
    if (offset > units.size())
        return unknown_error("La position demandée dépasse le texte du champ.");
    if (units.compare(offset, wanted_units.size(), wanted_units) != 0)
        return unknown_error("Le texte du champ a changé.");
    return fields.select_range(element, offset, offset + wanted_units.size());
}

std::string normalise_line_breaks(std::string_view input)
{
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] == '\r') {
            out += '\n';
            if (i + 1 < input.size() && input[i + 1] == '\n')
                ++i;
        } else {
            out += input[i];
        }
    }
    return out;
}

bool insertion_landed(std::string_view before_old, std::string_view before_new, std::string_view inserted)
{
    std::string old_text = normalise_line_breaks(before_old);
    std::string new_text = normalise_line_breaks(before_new);
    std::string wanted = normalise_line_breaks(inserted);
    if (wanted.empty())
        return false;
    if (new_text.size() == old_text.size() && new_text == old_text)
        return false;
    if (new_text.size() < wanted.size())
        return false;
    return new_text.compare(new_text.size() - wanted.size(), wanted.size(), wanted) == 0;
}

std::string splice_field_value(std::string_view value, std::size_t offset, std::size_t old_length, std::string_view replacement)
{
    std::u16string units = text::utf8_to_utf16(value);
    std::size_t start = std::min(units.size(), offset);
    std::size_t end = std::min(units.size(), start + old_length);
    std::u16string out = units.substr(0, start) + text::utf8_to_utf16(replacement) + units.substr(end);
    return text::utf16_to_utf8(out);
}

}
