/*
 * Implements Clipboard by sending each call as one task to the thread that owns the
 * ClipboardOwner, then waiting a bounded time. Each wait is the owner's own bound plus
 * call_margin, so a stuck X server gives an empty or failed answer instead of a hang. Destruction
 * first offers the content to a clipboard manager, then stops the thread.
 */
#include "platform/linux/x11_clipboard.h"

#include "platform/linux/owner_thread.h"
#include "platform/linux/x11_clipboard_owner.h"
#include "text/latin1.h"

#include <X11/Xatom.h>

namespace tovrelin::platform::linux_x11 {

namespace {

using namespace std::chrono_literals;

// Callers wait at most this long beyond the work's own bound.
constexpr auto call_margin = 1000ms;

// The Clipboard seam over the owner thread: each call is one task on it.
class X11Clipboard final : public Clipboard {
public:
    explicit X11Clipboard(SnapshotBounds bounds)
        : m_bounds(bounds)
    {
    }

    // Hand-over only while the thread runs; its wait covers handover_wait, and stopping gets two
    // more seconds.
    ~X11Clipboard() override
    {
        if (m_owner.running())
            m_owner.call<bool>([](ClipboardOwner& owner) {
                owner.hand_over();
                return true;
            },
                handover_wait + call_margin);
        m_owner.stop(2s);
    }

    Result<ClipboardSequence, std::string> write_text(ClipboardText const& content) override
    {
        // The task copies the content because the caller may stop waiting first. A write can wait
        // takeover_wait twice, once for a server time stamp and once for the notice of its own
        // ownership change.
        auto answer = m_owner.call<Result<ClipboardSequence, std::string>>([content](ClipboardOwner& owner) {
            // One shared buffer serves all four UTF-8 targets; only STRING gets its own Latin-1
            // copy.
            auto text = std::make_shared<Bytes const>(content.text.begin(), content.text.end());
            Atom utf8 = owner.intern("UTF8_STRING");
            std::vector<ServedTarget> targets {
                { utf8, utf8, 8, text },
                { owner.intern("text/plain;charset=utf-8"), utf8, 8, text },
                { owner.intern("text/plain"), utf8, 8, text },
                { owner.intern("TEXT"), utf8, 8, text },
                { XA_STRING, XA_STRING, 8, std::make_shared<Bytes const>(text::latin1_of(content.text)) },
            };
            if (content.html) {
                Atom html = owner.intern("text/html");
                targets.push_back({ html, html, 8, std::make_shared<Bytes const>(content.html->begin(), content.html->end()) });
            }
            if (content.rtf) {
                Atom rtf = owner.intern("text/rtf");
                targets.push_back({ rtf, rtf, 8, std::make_shared<Bytes const>(content.rtf->begin(), content.rtf->end()) });
            }
            // The hint asks history tools to skip this content; carries_content is false, so a
            // requestor reading only the hint is not counted as served.
            if (content.history == ClipboardHistory::Exclude) {
                Atom hint = owner.intern("x-kde-passwordManagerHint");
                std::string const secret = "secret";
                targets.push_back({ hint, hint, 8, std::make_shared<Bytes const>(secret.begin(), secret.end()), false });
            }
            // A given time makes the write conditional: it is refused if the clipboard changed
            // since the snapshot taken at that time.
            std::optional<Time> as_of;
            if (content.unchanged_since)
                as_of = static_cast<Time>(*content.unchanged_since);
            return owner.write(std::move(targets), as_of, as_of.has_value());
        },
            2 * takeover_wait + call_margin);
        if (!answer)
            return std::string("The X clipboard could not be reached");
        return std::move(*answer);
    }

    ClipboardSnapshot snapshot() override
    {
        // Bounded by the snapshot's total time plus the margin; with no answer a
        // default-constructed snapshot is returned.
        auto answer = m_owner.call<ClipboardSnapshot>([bounds = m_bounds](ClipboardOwner& owner) { return owner.snapshot(bounds); }, m_bounds.total + call_margin);
        return answer ? std::move(*answer) : ClipboardSnapshot {};
    }

    bool restore(ClipboardSnapshot const& snapshot, ClipboardSequence sequence) override
    {
        // The task keeps its own copy: it may outlive a caller that stopped waiting.
        auto answer = m_owner.call<bool>([snapshot, sequence](ClipboardOwner& owner) { return owner.restore(snapshot, sequence); }, 2 * takeover_wait + call_margin);
        // No answer counts as not restored.
        return answer.value_or(false);
    }

    std::optional<ClipboardSequence> sequence() override
    {
        return m_owner.call<ClipboardSequence>([](ClipboardOwner& owner) { return owner.sequence(); }, call_margin);
    }

    std::vector<std::uint64_t> conversions_served(ClipboardSequence sequence) override
    {
        auto answer = m_owner.call<std::vector<std::uint64_t>>([sequence](ClipboardOwner& owner) { return owner.conversions_served(sequence); }, call_margin);
        return answer.value_or(std::vector<std::uint64_t> {});
    }

private:
    SnapshotBounds m_bounds;
    // The thread builds its owner with ClipboardOwner::open, which returns null when the X display
    // cannot be opened.
    linux_owner::TypedOwnerThread<ClipboardOwner> m_owner { { "tovrelin-clip", "clipboard", "the clipboard owner" }, [] { return ClipboardOwner::open(); } };
};

}

std::unique_ptr<Clipboard> make_clipboard(SnapshotBounds bounds) { return std::make_unique<X11Clipboard>(bounds); }

}
