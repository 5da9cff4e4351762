#include "system_audio/gap_filler.h"

#include <limits>

namespace tovrelin::system_audio {

namespace {

// One sample at 16 kHz lasts exactly 62,500 ns.
constexpr std::int64_t sample_ns = 62'500;

}

std::uint64_t expected_samples(std::chrono::nanoseconds elapsed)
{
    if (elapsed.count() <= 0)
        return 0;
    return static_cast<std::uint64_t>(elapsed.count() / sample_ns);
}

std::uint64_t GapFiller::after_delivery(std::uint64_t appended, std::chrono::nanoseconds elapsed)
{
    m_delivered += appended;
    std::uint64_t const expected = expected_samples(elapsed);
    if (expected <= m_delivered)
        return 0;
    std::uint64_t const deficit = expected - m_delivered;
    if (deficit <= allowed_deficit)
        return 0;
    m_delivered += deficit;
    return deficit;
}

std::chrono::nanoseconds GapFiller::next_fill_at() const
{
    std::uint64_t const due = m_delivered + allowed_deficit + 1;
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / sample_ns);
    if (due > most)
        return std::chrono::nanoseconds::max();
    return std::chrono::nanoseconds(static_cast<std::int64_t>(due) * sample_ns);
}

}
