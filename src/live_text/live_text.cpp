#include "live_text/live_text.h"

#include "field_context/field_snapshot.h"
#include "insertion/typeable_text.h"
#include "text/utf16.h"
#include "text/utf8.h"

#include <algorithm>

namespace tovrelin::live_text {

namespace {

// The number of leading code points the two texts share.
std::size_t common_prefix(std::u32string const& a, std::u32string const& b)
{
    auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return static_cast<std::size_t>(mismatch.first - a.begin());
}

bool holds_at(std::u16string const& value, std::size_t offset, std::u16string const& part)
{
    return value.size() >= offset + part.size() && value.compare(offset, part.size(), part) == 0;
}

}

AppError live_text_error(LiveFailure failure)
{
    switch (failure) {
    case LiveFailure::FocusLost:
        return app_error("focusLost", "Le champ visé n’est plus au premier plan.");
    case LiveFailure::TargetChanged:
        return app_error("targetChanged", "La fenêtre cible a changé.");
    case LiveFailure::SecureField:
        return app_error("secureField", "Le champ actif masque la saisie.");
    case LiveFailure::LiveUnavailable:
        break;
    }
    return app_error("liveUnavailable", "Ce champ n’accepte pas l’écriture au fur et à mesure.");
}

AppError live_insertion_unavailable()
{
    return app_error("liveInsertionUnavailable", "L’insertion live est indisponible.");
}

Result<void> replace_live_text(platform::Desktop& desktop, platform::WindowId window, std::size_t offset, std::string const& old_text, std::string const& new_text)
{
    auto focused = field_context::focused_element_in_front(desktop);
    if (!focused)
        return live_text_error(LiveFailure::LiveUnavailable);
    auto const& element = focused->description;
    if (focused->window != window || element.password)
        return live_text_error(LiveFailure::LiveUnavailable);
    auto& fields = *desktop.fields;

    std::u16string const old_units = text::utf8_to_utf16(old_text);
    auto reading = fields.read_text(element.id);
    std::u16string const value = reading ? text::utf8_to_utf16(reading->text) : std::u16string {};
    bool const in_place = reading && holds_at(value, offset, old_units);

    if (in_place && element.has_editable_text && element.editable) {
        std::string spliced = field_context::splice_field_value(reading->text, offset, old_units.size(), new_text);
        if (fields.set_text(element.id, spliced)) {
            // Setting the whole value moves the caret; put it after the live text.
            std::size_t end = offset + text::utf8_to_utf16(new_text).size();
            (void)fields.select_range(element.id, end, end);
            return {};
        }
    }

    if (field_context::select_field_range(fields, element.id, offset, old_text)) {
        if (!new_text.empty() || old_units.empty())
            return desktop.keyboard->type_text(new_text);
        // Typing nothing would leave the old text selected: one Backspace
        // erases it, once the field shows exactly that text selected.
        auto selected = fields.read_text(element.id);
        if (!selected || selected->selection != std::pair(offset, offset + old_units.size()))
            return live_text_error(LiveFailure::LiveUnavailable);
        return desktop.keyboard->press_key(platform::NamedKey::Backspace);
    }

    // Only Backspaces are left. They erase whatever precedes the caret, so
    // they are sent only over the live text itself, seen in place with the
    // caret right after it; a field that hides its text may only be appended to.
    std::u32string const old_points = text::utf8_to_code_points(old_text);
    std::u32string const new_points = text::utf8_to_code_points(new_text);
    std::size_t const kept = common_prefix(old_points, new_points);
    std::size_t const erase = old_points.size() - kept;
    if (erase > 0) {
        if (!in_place)
            return live_text_error(LiveFailure::LiveUnavailable);
        bool caret_after = reading->caret == offset + old_units.size() && (!reading->selection || reading->selection->first == reading->selection->second);
        if (!caret_after)
            return live_text_error(LiveFailure::LiveUnavailable);
    } else if (reading && !in_place) {
        return live_text_error(LiveFailure::LiveUnavailable);
    }
    for (std::size_t i = 0; i < erase; ++i) {
        if (auto pressed = desktop.keyboard->press_key(platform::NamedKey::Backspace); !pressed)
            return pressed;
    }
    return desktop.keyboard->type_text(text::code_points_to_utf8(std::u32string_view(new_points).substr(kept)));
}

Result<void> LiveTextSession::begin()
{
    auto field = field_context::read_focused_field(m_desktop);
    if (!field)
        return live_text_error(LiveFailure::LiveUnavailable);
    if (field->is_password)
        return live_text_error(LiveFailure::SecureField);
    auto slot = m_slot.lock();
    if (!slot)
        return live_insertion_unavailable();
    **slot = LiveInsertion { field->element, {}, field->window, field->text.caret, std::nullopt };
    return {};
}

Result<void> LiveTextSession::write(std::string const& raw_text, Quiet quiet)
{
    // Line breaks, Tabs and other control characters would be keys with
    // actions of their own (Return submits a form): the live text holds
    // none of them.
    std::string const text = insertion::typeable_text(raw_text);
    std::string old_text;
    platform::WindowId window = 0;
    std::size_t caret = 0;
    {
        auto slot = m_slot.lock();
        if (!slot)
            return live_insertion_unavailable();
        auto& live = **slot;
        if (!live)
            return quiet == Quiet::Yes ? Result<void>() : live_text_error(LiveFailure::LiveUnavailable);
        if (live->failure)
            return live_text_error(*live->failure);

        auto foreground = m_desktop.windows->foreground_window();
        bool silent = false;
        auto field = field_context::read_focused_field(m_desktop, &silent);
        std::optional<LiveFailure> refusal;
        if (!field)
            refusal = foreground == live->window ? LiveFailure::FocusLost : LiveFailure::TargetChanged;
        else if (foreground != live->window)
            refusal = LiveFailure::TargetChanged;
        else if (field->is_password)
            refusal = LiveFailure::SecureField;
        else if (field->element != live->element)
            refusal = LiveFailure::FocusLost;
        if (refusal) {
            // An application too busy to answer the accessibility layer in
            // time says nothing about its field: only this write fails, and
            // the next one, the finalize or the rollback looks again, so that
            // the live text is not left behind in a field still in place.
            bool busy = silent && !field && foreground == live->window;
            if (!busy)
                live->failure = refusal;
            return live_text_error(*refusal);
        }
        old_text = live->written;
        window = live->window;
        caret = live->caret;
    }

    auto replaced = replace_live_text(m_desktop, window, caret, old_text, text);

    auto slot = m_slot.lock();
    if (!slot)
        return live_insertion_unavailable();
    auto& live = **slot;
    if (!live)
        return live_text_error(LiveFailure::LiveUnavailable);
    if (!replaced) {
        live->failure = LiveFailure::LiveUnavailable;
        return live_text_error(LiveFailure::LiveUnavailable);
    }
    live->written = text;
    return {};
}

Result<void> LiveTextSession::update(std::string const& text) { return write(text, Quiet::No); }

Result<void> LiveTextSession::finalize(std::string const& text)
{
    if (auto written = write(text, Quiet::No); !written)
        return written;
    auto slot = m_slot.lock();
    if (!slot)
        return live_insertion_unavailable();
    (*slot)->reset();
    return {};
}

Result<void> LiveTextSession::rollback()
{
    {
        auto slot = m_slot.lock();
        if (!slot)
            return live_insertion_unavailable();
        if (**slot && (**slot)->failure) {
            (*slot)->reset();
            return {};
        }
    }
    auto removed = write({}, Quiet::Yes);
    {
        auto slot = m_slot.lock();
        if (!slot)
            return live_insertion_unavailable();
        (*slot)->reset();
    }
    if (!removed && removed.error().code != "liveUnavailable")
        return removed;
    return {};
}

}
