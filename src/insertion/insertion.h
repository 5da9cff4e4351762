#pragma once

#include "app/dictation_types.h"
#include "app/result.h"
#include "insertion/insertion_result.h"
#include "insertion/remembered_target.h"
#include "platform/desktop.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tovrelin::insertion {

// Blocks the calling thread for the given time; tests pass their own.
using Pause = std::function<void(std::chrono::milliseconds)>;
// The time the waits are measured on; tests pass one that their pauses move.
using Now = std::function<std::chrono::steady_clock::time_point()>;

// The pauses of one insertion.
struct InsertionWaits {
    static constexpr std::chrono::milliseconds after_clipboard_write { 80 };
    // Typed keys reach the field as fast as the toolkit handles them, which
    // grows with their number (a GTK editor shows 100 characters over 200
    // to 300 ms): the field is read every `typed_check` until the text is
    // seen, for at most the typed text's budget. A browser on a busy
    // machine shows even a few keys only after 300 to 600 ms; the budget
    // costs nothing when the text is seen sooner.
    static constexpr std::chrono::milliseconds typed_check { 20 };
    static constexpr std::chrono::milliseconds typed_budget_base { 500 };
    static constexpr std::chrono::microseconds typed_budget_per_unit { 5000 };
    static constexpr std::chrono::milliseconds typed_budget_limit { 3000 };
    // Past the budget, a field that is still filling up (each key takes
    // longer in a long text) is read on while its text keeps growing toward
    // the typed text: until it has not grown for `typed_progress_window`,
    // and never past the text's hard limit, so a stuck program still gets
    // its answer. On a busy machine a toolkit stalls for most of a second
    // between keys, and a browser's accessibility tree shows a few keys and
    // then nothing new for more than a second.
    static constexpr std::chrono::milliseconds typed_progress_window { 2000 };
    static constexpr std::chrono::milliseconds typed_limit_base { 1000 };
    static constexpr std::chrono::microseconds typed_limit_per_unit { 40000 };
    static constexpr std::chrono::milliseconds typed_limit_cap { 15000 };
    static constexpr std::chrono::milliseconds paste_check { 50 };
    static constexpr int paste_checks = 8;
    static constexpr std::chrono::milliseconds paste_without_context { 150 };
    // The target asks for the pasted text only when it handles the chord:
    // the saved clipboard goes back once it has been served, and at the
    // latest this long after the chord when it never is.
    static constexpr std::chrono::milliseconds paste_read_grace { 1000 };
    static constexpr std::chrono::milliseconds paste_read_poll { 10 };
    // Snapshot-and-write rounds when other programs keep copying meanwhile.
    static constexpr int clipboard_attempts = 3;
};

// How long the check of a typed text may wait for it, for its number of
// UTF-16 units.
std::chrono::milliseconds typed_verification_budget(std::size_t units);

// How long the check may go on past that budget while the text keeps
// landing, in all.
std::chrono::milliseconds typed_wait_limit(std::size_t units);

enum class RestoreClipboard : std::uint8_t {
    No = 1,
    Yes,
};

struct InsertionRequest {
    std::string text;
    RestoreClipboard restore_clipboard = RestoreClipboard::Yes;
    std::optional<std::string> snippet_markup;
};

// What an insertion works with. It runs on the calling thread, blocking it
// through its pauses; the only lock it takes is the remembered target's.
struct InsertionContext {
    platform::Desktop& desktop;
    RememberedTargetSlot& remembered;
    Pause pause;
    Now now = [] { return std::chrono::steady_clock::now(); };
};

struct TargetCheck {
    // targetChanged, secureField or focusLost; nothing when the target is
    // still in place.
    std::optional<InsertionCode> refusal;
    // The element focused now is a password field (whatever window it is in).
    bool password_in_front = false;
    // The focused element could not be read in time: only the window was
    // checked.
    bool element_silent = false;
};

TargetCheck check_insertion_target(platform::Desktop& desktop, CapturedTarget const& target);

// Leaves the text on the clipboard for a paste by hand (kept out of clipboard
// history when it was meant for a password field) and answers the refusal;
// the copy's failure is the error.
Result<InsertionResult> refuse_insertion_with_copy(platform::Desktop& desktop, std::string const& text, CapturedTarget const& target, InsertionCode code, platform::ClipboardHistory history);

// Inserts the text into the captured target: typed when it is one plain line
// and the field shows its text, otherwise pasted from the clipboard (saved
// before and put back after when asked), then verified against the text
// before the caret. The only error is a failed copy of a refusal.
Result<InsertionResult> insert_text_into_target(InsertionContext& context, InsertionRequest const& request, std::optional<CapturedTarget> const& target);

// The same into the window in front now; a window of this program's own
// process counts as no target.
Result<InsertionResult> reinsert_text(InsertionContext& context, InsertionRequest const& request, std::uint32_t own_process_id);

}
