#pragma once

#include "app/poisonable_mutex.h"
#include "app/result.h"
#include "platform/desktop.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tovrelin::live_text {

enum class LiveFailure : std::uint8_t {
    FocusLost = 1,
    TargetChanged,
    SecureField,
    LiveUnavailable,
};

// The error a stored failure answers, always with the same message.
AppError live_text_error(LiveFailure failure);
AppError live_insertion_unavailable();

// The live text of one dictation: where it started and what was written.
struct LiveInsertion {
    // Empty when the field's identity could not be read at the start.
    platform::ElementId element;
    // Exactly what is in the field, as typed (see typeable_text).
    std::string written;
    platform::WindowId window = 0;
    // UTF-16 offset of the caret (the selection's start) at the start: the
    // live text begins there.
    std::size_t caret = 0;
    // Once set, nothing more is written.
    std::optional<LiveFailure> failure;
};

// Writes `new_text` over `old_text` at `offset` (UTF-16 units) in the focused
// field of `window`: through the field's whole value when it is editable and
// holds the old text there, else by selecting the old text and typing over
// it. Text the field shows elsewhere than where it was written is never
// touched: without the old text in place, deleting is refused; where the
// field does not show its text at all, only appending by typing is allowed.
Result<void> replace_live_text(platform::Desktop& desktop, platform::WindowId window, std::size_t offset, std::string const& old_text, std::string const& new_text);

// The process-wide live insertion and its four operations. Each runs on the
// calling thread; the slot's lock is held for checks and bookkeeping and
// released while the field is written.
class LiveTextSession {
public:
    explicit LiveTextSession(platform::Desktop& desktop)
        : m_desktop(desktop)
    {
    }

    Result<void> begin();
    Result<void> update(std::string const& text);
    Result<void> finalize(std::string const& text);
    Result<void> rollback();

    // For tests.
    PoisonableMutex<std::optional<LiveInsertion>>& slot_for_tests() { return m_slot; }

private:
    enum class Quiet : std::uint8_t {
        No = 1,
        Yes,
    };
    Result<void> write(std::string const& text, Quiet quiet);

    platform::Desktop& m_desktop;
    PoisonableMutex<std::optional<LiveInsertion>> m_slot;
};

}
