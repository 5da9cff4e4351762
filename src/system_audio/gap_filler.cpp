/*
 * Compares the 16 kHz samples the capture has delivered with the count that the elapsed time calls
 * for, so that the track can be padded with silence or have recent padding taken back.
 * after_delivery updates the delivered count and the position of the last zero block together.
 * next_fill_at derives the next wake-up time from that same count.
 */
#include "system_audio/gap_filler.h"

#include <algorithm>
#include <limits>

namespace tovrelin::system_audio {

namespace {

// One sample at 16 kHz lasts exactly 62,500 ns.
constexpr std::int64_t sample_ns = 62'500;

}

std::uint64_t expected_samples(std::chrono::nanoseconds elapsed)
{
    // Zero or negative time expects nothing, which also keeps a negative count away from the
    // unsigned cast.
    if (elapsed.count() <= 0)
        return 0;
    // Truncated: 1,000,000 ns gives 16 samples, and 62,499 ns gives 0.
    return static_cast<std::uint64_t>(elapsed.count() / sample_ns);
}

GapStep GapFiller::after_delivery(std::uint64_t appended, std::chrono::nanoseconds elapsed)
{
    m_delivered += appended;
    std::uint64_t const expected = expected_samples(elapsed);
    GapStep step;
    if (expected < m_delivered) {
        // Only the last fill's remaining zeros can be taken back, so any surplus beyond them
        // stays. Example: delivered 20,000, expected 19,000, a fill from 10,000 with 3,000 left:
        // retract 1,000, with retract_before = 20,000 - 13,000 = 7,000, which leaves 2,000 zeros
        // and 19,000 delivered.
        step.retract = std::min(m_delivered - expected, m_fill_left);
        if (step.retract > 0) {
            step.retract_before = m_delivered - (m_fill_start + m_fill_left);
            m_fill_left -= step.retract;
            m_delivered -= step.retract;
        }
        return step;
    }
    std::uint64_t const deficit = expected - m_delivered;
    if (deficit <= allowed_deficit)
        return step;
    // A block right after the last one, with nothing between, grows it.
    if (m_fill_left == 0 || m_fill_start + m_fill_left != m_delivered) {
        m_fill_start = m_delivered;
        m_fill_left = 0;
    }
    m_fill_left += deficit;
    m_delivered += deficit;
    step.zeros = deficit;
    return step;
}

std::chrono::nanoseconds GapFiller::next_fill_at() const
{
    // With nothing delivered, due is 8,001 samples, which is 500,062,500 ns.
    std::uint64_t const due = m_delivered + allowed_deficit + 1;
    // Caps due so that the multiplication below cannot overflow int64.
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / sample_ns);
    if (due > most)
        return std::chrono::nanoseconds::max();
    return std::chrono::nanoseconds(static_cast<std::int64_t>(due) * sample_ns);
}

}
