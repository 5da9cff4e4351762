#include "insertion/insertion.h"

#include "clipboard/clipboard_feature.h"
#include "clipboard/rich_formats.h"
#include "field_context/field_snapshot.h"
#include "field_context/foreground_target.h"
#include "insertion/focus.h"
#include "insertion/typeable_text.h"
#include "app/log.h"
#include "text/utf16.h"
#include "text/white_space.h"

#include <algorithm>
#include <functional>
#include <sstream>

namespace tovrelin::insertion {

namespace {

using platform::ClipboardHistory;

InsertionResult result_of(InsertionCode code, CapturedTarget const* target = nullptr)
{
    InsertionResult result { code, std::nullopt, std::nullopt };
    if (code == InsertionCode::TargetChanged && target) {
        if (!text::is_blank(target->title))
            result.target = target->title;
        result.process_id = target->process_id;
    }
    return result;
}

ClipboardHistory history_for(bool password_in_front, InsertionCode refusal)
{
    return password_in_front || refusal == InsertionCode::SecureField ? ClipboardHistory::Exclude : ClipboardHistory::Allow;
}

bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

using Clock = std::chrono::steady_clock;

long long ms_since(Clock::time_point start, Clock::time_point now = Clock::now()) { return std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count(); }

// What one insertion did, logged in one line when it answers.
struct Trace {
    Clock::time_point started = Clock::now();
    // "typed", "pasted", "typed after the clipboard", "refused", "copied".
    char const* route = "refused";
    std::size_t units = 0;
    long long keys_ms = -1;
    long long seen_after_ms = -1;
    int checks = 0;
    // Typed text not seen whole: how much of it the field had grown by.
    std::size_t seen_units = 0;
    bool grew_past_budget = false;
    std::vector<std::string> notes;

    void log(InsertionResult const& result) const
    {
        std::ostringstream line;
        line << route << ", " << insertion_code_name(result.code) << " in " << ms_since(started) << " ms, " << units << " units";
        if (keys_ms >= 0)
            line << ", keys sent in " << keys_ms << " ms";
        if (checks > 0) {
            if (seen_after_ms >= 0)
                line << ", seen in the field " << seen_after_ms << " ms after them (" << checks << " reads)";
            else
                line << ", not seen in " << checks << " reads";
            if (seen_after_ms < 0 && seen_units > 0)
                line << " (the field grew by " << seen_units << " of them)";
            if (grew_past_budget)
                line << ", still landing past its budget";
        }
        for (auto const& note : notes)
            line << "; " << note;
        log_line("insertion", line.str());
    }
};

void note_silent_focus(Trace& trace, char const* when)
{
    trace.notes.push_back(std::string("the target did not answer in time for its focused element ") + when);
}

enum class DirectOutcome : std::uint8_t {
    Inserted = 1,
    Unconfirmed,
    Refused,
    // The field does not show its text or cannot take a caret: the clipboard
    // route takes over.
    Fallback,
};

struct DirectTyping {
    DirectOutcome outcome = DirectOutcome::Fallback;
    InsertionCode refusal = InsertionCode::FocusLost;
    bool password = false;
};

// What the field shows before its caret now, or nothing when it cannot tell.
using ReadBefore = std::function<std::optional<std::string>()>;

// Reads the field after typed keys until it shows the text after `before`:
// within the text's budget whatever the field shows, past it while the
// field's text keeps growing toward the typed text, never past the hard
// limit; true once it is seen. The budget counts the pauses between reads,
// so that reads slowed by a busy machine do not shorten it; the growth
// window and the limit count the time itself.
bool typed_text_seen(InsertionContext& context, std::string const& before, std::string const& text, ReadBefore const& read, Trace& trace)
{
    std::size_t const units = text::utf8_to_utf16(text).size();
    std::size_t const units_before = text::utf8_to_utf16(before).size();
    auto const budget = typed_verification_budget(units);
    auto const limit = typed_wait_limit(units);
    auto const keys_done = context.now();
    auto last_growth = keys_done;
    std::chrono::milliseconds paused { 0 };
    std::size_t seen = 0;
    for (;;) {
        auto const now = context.now();
        if (now - keys_done >= limit)
            break;
        if (paused >= budget && (seen == 0 || now - last_growth >= InsertionWaits::typed_progress_window))
            break;
        context.pause(InsertionWaits::typed_check);
        paused += InsertionWaits::typed_check;
        ++trace.checks;
        auto after = read();
        if (!after)
            continue;
        if (field_context::insertion_landed(before, *after, text)) {
            trace.seen_after_ms = ms_since(keys_done, context.now());
            return true;
        }
        // Growth is counted in UTF-16 units, as a toolkit that shows a space
        // as another one still adds one unit per key.
        std::size_t const units_after = text::utf8_to_utf16(*after).size();
        if (units_after > units_before + seen && units_after <= units_before + units) {
            seen = units_after - units_before;
            last_growth = context.now();
            if (paused > budget)
                trace.grew_past_budget = true;
        }
    }
    trace.seen_units = seen;
    return false;
}

DirectTyping type_directly(InsertionContext& context, std::string const& text, CapturedTarget const& target, Trace& trace)
{
    auto& desktop = context.desktop;
    auto window = desktop.windows->foreground_window();
    std::uint32_t process = window ? desktop.windows->window_process_id(*window) : 0;
    auto reading = process != 0 ? desktop.fields->read_focused_element(process) : platform::FocusReading {};
    if (!reading.element) {
        if (reading.answer == platform::FocusAnswer::NoAnswer)
            note_silent_focus(trace, "before typing");
        // A program outside the accessibility layer (a terminal) takes keys
        // but no paste chord of ours; typed, it gets the text, which nothing
        // can then read back.
        if (reading.answer == platform::FocusAnswer::NotAccessible && window && *window == target.window) {
            desktop.keyboard->release_held_modifiers();
            trace.route = "typed without accessibility";
            auto const keys_start = Clock::now();
            bool const sent = static_cast<bool>(desktop.keyboard->type_text(text));
            trace.keys_ms = ms_since(keys_start);
            if (!sent)
                trace.notes.push_back("the keys could not all be sent");
            return { DirectOutcome::Unconfirmed };
        }
        return {};
    }
    std::optional<field_context::FocusedElementInWindow> focused = field_context::FocusedElementInWindow { std::move(*reading.element), *window };
    auto const& element = focused->description;
    // The window moved in front after the first check: reported as a lost focus.
    if (focused->window != target.window)
        return { DirectOutcome::Refused, InsertionCode::FocusLost, element.password };
    if (element.password)
        return { DirectOutcome::Refused, InsertionCode::SecureField, true };
    if (element_moved(target.element, element.id))
        return { DirectOutcome::Refused, InsertionCode::FocusLost, false };
    if (element.has_editable_text && !element.editable) {
        trace.notes.push_back("the field is read-only");
        return {};
    }
    auto before = field_context::read_field_text(*desktop.fields, element.id);
    if (!before) {
        trace.notes.push_back("the field's text could not be read");
        return {};
    }
    if (auto placed = field_context::select_field_range(*desktop.fields, element.id, before->caret, before->selection.value_or("")); !placed) {
        trace.notes.push_back("the caret could not be placed: " + placed.error().message);
        return {};
    }

    desktop.keyboard->release_held_modifiers();
    trace.route = "typed";
    auto const keys_start = Clock::now();
    bool const sent = static_cast<bool>(desktop.keyboard->type_text(text));
    trace.keys_ms = ms_since(keys_start);
    if (!sent) {
        trace.notes.push_back("the keys could not all be sent");
        return { DirectOutcome::Unconfirmed };
    }
    ReadBefore read = [&]() -> std::optional<std::string> {
        auto after = field_context::read_field_text(*desktop.fields, element.id);
        if (!after)
            return std::nullopt;
        return std::move(after->before);
    };
    if (typed_text_seen(context, before->before, text, read, trace))
        return { DirectOutcome::Inserted };
    return { DirectOutcome::Unconfirmed };
}

bool same_caret_place(field_context::CaretContext const& first, field_context::CaretContext const& now)
{
    return now.window == first.window && now.element == first.element;
}

// Whether the target has been sent the pasted text: a requestor of its own
// process (or any requestor when the process is not known; a clipboard
// manager reading along is then taken for the target).
bool target_read_clipboard(platform::Desktop& desktop, CapturedTarget const& target, std::vector<std::uint64_t> const& requestors)
{
    for (std::uint64_t requestor : requestors) {
        if (target.process_id == 0)
            return true;
        std::uint32_t process = desktop.windows->window_process_id(requestor);
        if (process == 0 || process == target.process_id)
            return true;
    }
    return false;
}

// Waits until the target has read the text written as `sequence`, another
// program wrote the clipboard, or the grace since the chord ran out.
void wait_for_paste_read(InsertionContext& context, CapturedTarget const& target, platform::ClipboardSequence sequence, std::chrono::milliseconds waited)
{
    auto& clipboard = *context.desktop.clipboard;
    for (;;) {
        if (target_read_clipboard(context.desktop, target, clipboard.conversions_served(sequence)))
            return;
        if (clipboard.sequence() != sequence)
            return;
        if (waited >= InsertionWaits::paste_read_grace)
            return;
        context.pause(InsertionWaits::paste_read_poll);
        waited += InsertionWaits::paste_read_poll;
    }
}

}

namespace {

// Whether the element recorded at the start is a password field; asked only
// for a refusal, whose copy and answer then keep the text a secret.
bool target_is_password(platform::Desktop& desktop, CapturedTarget const& target)
{
    if (!target.element || target.element->object_path.empty())
        return false;
    auto described = desktop.fields->describe({ target.element->bus_name, target.element->object_path });
    return described && described->password;
}

// A text dictated for a password field, or about to meet one, is refused as
// a secure field whatever else moved: the page keeps no trace of such a text.
InsertionCode secret_first(platform::Desktop& desktop, CapturedTarget const& target, InsertionCode refusal, bool password_now)
{
    if (refusal == InsertionCode::SecureField)
        return refusal;
    if (refusal == InsertionCode::FocusLost && password_now)
        return InsertionCode::SecureField;
    return target_is_password(desktop, target) ? InsertionCode::SecureField : refusal;
}

}

TargetCheck check_insertion_target(platform::Desktop& desktop, CapturedTarget const& target)
{
    // Both the window and the focused element are always read: the password
    // test also marks the copy of a refusal.
    auto focus = read_focus(desktop);
    auto const& window = focus.window;
    auto const& focused = focus.element;
    TargetCheck check;
    check.password_in_front = focused && focused->password;
    check.element_silent = focus.element_silent;
    if (!window || *window != target.window)
        check.refusal = InsertionCode::TargetChanged;
    else if (check.password_in_front)
        check.refusal = InsertionCode::SecureField;
    else if (focused && element_moved(target.element, focused->id))
        check.refusal = InsertionCode::FocusLost;
    if (check.refusal)
        check.refusal = secret_first(desktop, target, *check.refusal, false);
    return check;
}

Result<InsertionResult> refuse_insertion_with_copy(platform::Desktop& desktop, std::string const& text, CapturedTarget const& target, InsertionCode code, ClipboardHistory history)
{
    auto copied = clipboard::copy_text_to_clipboard(*desktop.clipboard, text, history);
    if (!copied)
        return unknown_error(copied.error());
    return result_of(code, &target);
}

namespace {

Result<InsertionResult> insert_traced(InsertionContext& context, InsertionRequest const& request, std::optional<CapturedTarget> const& target, Trace& trace)
{
    auto& desktop = context.desktop;
    std::string const& text = request.text;
    bool const restore = request.restore_clipboard == RestoreClipboard::Yes;
    context.remembered.remember(std::nullopt);

    if (!target) {
        trace.route = "copied";
        auto copied = clipboard::copy_text_to_clipboard(*desktop.clipboard, text);
        if (!copied)
            return unknown_error(copied.error());
        return result_of(InsertionCode::NoTarget);
    }

    if (auto check = check_insertion_target(desktop, *target); check.refusal)
        return refuse_insertion_with_copy(desktop, text, *target, *check.refusal, history_for(check.password_in_front, *check.refusal));
    else if (check.element_silent)
        note_silent_focus(trace, "at the first check");

    std::optional<clipboard::RichTexts> rich;
    if (request.snippet_markup)
        rich = clipboard::rich_clipboard_texts(text, *request.snippet_markup);

    // Control characters never go key by key: such a text takes the
    // clipboard, where it is data.
    if (!rich && !text.empty() && !has_control_characters(text)) {
        auto direct = type_directly(context, text, *target, trace);
        switch (direct.outcome) {
        case DirectOutcome::Inserted:
            if (!restore)
                (void)clipboard::copy_text_to_clipboard(*desktop.clipboard, text);
            context.remembered.remember(RememberedTarget { target->element, target->window });
            return result_of(InsertionCode::Inserted);
        case DirectOutcome::Unconfirmed:
            if (!restore)
                (void)clipboard::copy_text_to_clipboard(*desktop.clipboard, text);
            return result_of(InsertionCode::PasteUnconfirmed);
        case DirectOutcome::Refused: {
            trace.route = "refused";
            auto refusal = secret_first(desktop, *target, direct.refusal, direct.password);
            return refuse_insertion_with_copy(desktop, text, *target, refusal, history_for(direct.password, refusal));
        }
        case DirectOutcome::Fallback:
            break;
        }
    }
    trace.route = "pasted";

    bool const line_break = has_line_break(text);
    platform::ClipboardText content { text, std::nullopt, std::nullopt, ClipboardHistory::Allow, std::nullopt };
    if (rich) {
        content.html = rich->html;
        content.rtf = rich->rtf;
    }
    std::optional<platform::ClipboardSnapshot> snapshot;
    bool use_clipboard = true;
    std::optional<field_context::CaretContext> caret;
    Result<platform::ClipboardSequence, std::string> written = std::string();
    // A program that copies between the snapshot and our write would lose
    // its content to the restore: the write is refused then, and the
    // snapshot taken again.
    for (int attempt = 0; attempt < InsertionWaits::clipboard_attempts; ++attempt) {
        if (restore) {
            snapshot = desktop.clipboard->snapshot();
            if (!snapshot->complete) {
                if (line_break)
                    return result_of(InsertionCode::ClipboardNotPreserved);
                use_clipboard = false;
            }
            content.unchanged_since = snapshot->taken_at;
        }
        if (attempt == 0) {
            bool silent = false;
            caret = field_context::read_caret_context(desktop, &silent);
            if (silent)
                note_silent_focus(trace, "before the paste: it cannot be verified");
        }
        if (!use_clipboard)
            break;
        written = desktop.clipboard->write_text(content);
        if (written || !content.unchanged_since)
            break;
    }

    platform::ClipboardSequence sequence = 0;
    if (use_clipboard) {
        // A write that failed never took the clipboard: what is there is
        // the user's, or newer, and stays.
        if (!written)
            return result_of(InsertionCode::ClipboardUnavailable);
        sequence = *written;
        context.pause(InsertionWaits::after_clipboard_write);
    }

    if (auto check = check_insertion_target(desktop, *target); check.refusal) {
        trace.route = "refused";
        if (use_clipboard)
            return refuse_insertion_with_copy(desktop, text, *target, *check.refusal, history_for(check.password_in_front, *check.refusal));
        return result_of(*check.refusal, &*target);
    }

    desktop.keyboard->release_held_modifiers();
    std::string landed_text = text;
    if (use_clipboard) {
        if (!desktop.keyboard->press_paste_chord()) {
            // Nothing reached the field: the text stays on the clipboard for
            // a paste by hand instead of the saved content.
            return result_of(InsertionCode::PasteUnconfirmed);
        }
    } else {
        // The clipboard cannot be saved: the text is typed, its control
        // characters made harmless.
        trace.route = "typed after the clipboard";
        landed_text = typeable_text(text);
        auto const keys_start = Clock::now();
        bool const sent = static_cast<bool>(desktop.keyboard->type_text(landed_text));
        trace.keys_ms = ms_since(keys_start);
        if (!sent)
            return result_of(InsertionCode::InsertionUnavailable);
    }

    bool verified = false;
    std::chrono::milliseconds waited { 0 };
    auto const sent_at = Clock::now();
    if (!caret) {
        context.pause(InsertionWaits::paste_without_context);
        waited += InsertionWaits::paste_without_context;
    } else {
        if (use_clipboard) {
            for (int attempt = 0; attempt < InsertionWaits::paste_checks && !verified; ++attempt) {
                context.pause(InsertionWaits::paste_check);
                waited += InsertionWaits::paste_check;
                ++trace.checks;
                auto now = field_context::read_caret_context(desktop);
                verified = now && same_caret_place(*caret, *now) && field_context::insertion_landed(caret->before, now->before, landed_text);
            }
            if (verified)
                trace.seen_after_ms = ms_since(sent_at);
        } else {
            // Typed keys take the time their number needs, as in direct typing.
            ReadBefore read = [&]() -> std::optional<std::string> {
                auto now = field_context::read_caret_context(desktop);
                if (!now || !same_caret_place(*caret, *now))
                    return std::nullopt;
                return std::move(now->before);
            };
            verified = typed_text_seen(context, caret->before, landed_text, read, trace);
        }
    }

    if (use_clipboard && snapshot) {
        // A verified paste has been read; otherwise the saved content must
        // not replace the text before the target asked for it.
        if (!verified)
            wait_for_paste_read(context, *target, sequence, waited);
        desktop.clipboard->restore(*snapshot, sequence);
    }

    if (!verified)
        return result_of(InsertionCode::PasteUnconfirmed);
    context.remembered.remember(RememberedTarget { target->element, target->window });
    return result_of(InsertionCode::Pasted);
}

}

std::chrono::milliseconds typed_verification_budget(std::size_t units)
{
    auto budget = InsertionWaits::typed_budget_base + std::chrono::duration_cast<std::chrono::milliseconds>(InsertionWaits::typed_budget_per_unit * units);
    return std::min(budget, InsertionWaits::typed_budget_limit);
}

std::chrono::milliseconds typed_wait_limit(std::size_t units)
{
    auto limit = InsertionWaits::typed_limit_base + std::chrono::duration_cast<std::chrono::milliseconds>(InsertionWaits::typed_limit_per_unit * units);
    return std::max(typed_verification_budget(units), std::min(limit, InsertionWaits::typed_limit_cap));
}

Result<InsertionResult> insert_text_into_target(InsertionContext& context, InsertionRequest const& request, std::optional<CapturedTarget> const& target)
{
    Trace trace;
    trace.units = text::utf8_to_utf16(request.text).size();
    auto result = insert_traced(context, request, target, trace);
    if (result)
        trace.log(*result);
    else
        log_line("insertion", std::string(trace.route) + ", the copy failed: " + result.error().message);
    return result;
}

Result<InsertionResult> reinsert_text(InsertionContext& context, InsertionRequest const& request, std::uint32_t own_process_id)
{
    auto target = field_context::capture_foreground_target(context.desktop, field_context::FocusedElementCapture::Record);
    if (target && target->process_id == own_process_id)
        target.reset();
    return insert_text_into_target(context, request, target);
}

}
