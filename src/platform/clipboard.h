#pragma once

#include "app/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovrelin::platform {

// One target of the clipboard's content as its owner answered it, kept byte
// for byte: the target name, the type and item size of the answer, and the
// bytes (32-bit items as four bytes each, in host order).
struct ClipboardItem {
    std::string target;
    std::string type;
    int format = 8;
    std::vector<std::uint8_t> data;

    bool operator==(ClipboardItem const&) const = default;
};

struct ClipboardSnapshot {
    // In the order the owner listed its targets.
    std::vector<ClipboardItem> items;
    // Every listed target was saved or safely skipped.
    bool complete = false;
    // The window system's time when the snapshot began, for a write that
    // must not replace a newer content (see ClipboardText); nothing when it
    // could not be read.
    std::optional<std::uint64_t> taken_at = std::nullopt;
};

// Whether clipboard history and clipboard managers may keep a text.
enum class ClipboardHistory : std::uint8_t {
    Allow = 1,
    // Served with the `x-kde-passwordManagerHint` = `secret` target, which
    // clipboard managers take as "do not record".
    Exclude,
};

// A text for the clipboard with the rich forms that may go beside it.
struct ClipboardText {
    std::string text;
    std::optional<std::string> html;
    std::optional<std::string> rtf;
    ClipboardHistory history = ClipboardHistory::Allow;
    // Write only when nobody has written the clipboard since this time (a
    // snapshot's `taken_at`): a content copied by another program after the
    // snapshot is then never replaced, and the write fails instead.
    std::optional<std::uint64_t> unchanged_since = std::nullopt;
};

// Stands for the system's clipboard sequence number: it changes whenever the
// clipboard gets a new owner.
using ClipboardSequence = std::uint64_t;

constexpr std::uint64_t clipboard_snapshot_limit_bytes = 67'108'864;

// The desktop clipboard, served by this program's one owner. Every method may
// be called from any thread and blocks its caller until the owner has done
// the work, each bounded by a time-out. The owner starts with the first call.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Puts the text (and the rich forms given) on the clipboard. Answers the
    // sequence number that this write gave the clipboard, or a description of
    // the failure.
    virtual Result<ClipboardSequence, std::string> write_text(ClipboardText const& content) = 0;

    // Saves every target of the current content, up to
    // clipboard_snapshot_limit_bytes in all; an empty clipboard gives a
    // complete snapshot without items. A target that cannot be converted in
    // time makes it incomplete.
    virtual ClipboardSnapshot snapshot() = 0;

    // Puts a complete snapshot back when the clipboard's sequence number
    // still equals `sequence` (nobody wrote it since); an empty snapshot
    // leaves the clipboard empty. Answers whether it was put back.
    virtual bool restore(ClipboardSnapshot const& snapshot, ClipboardSequence sequence) = 0;

    // The sequence number now, with every change the system has told so far
    // counted; nothing when the clipboard cannot be reached.
    virtual std::optional<ClipboardSequence> sequence() = 0;

    // The requestor windows (X window ids) of every client that our owner has
    // sent a content target of the write that gave `sequence` to (targets that
    // only describe the selection, such as TARGETS, do not count), in the
    // order served. Empty when none has yet, or when that write no longer
    // holds the clipboard. Does not wait for a conversion.
    virtual std::vector<std::uint64_t> conversions_served(ClipboardSequence sequence) = 0;
};

}
