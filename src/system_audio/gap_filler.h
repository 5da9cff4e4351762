#pragma once

#include <chrono>
#include <cstdint>

namespace tovrelin::system_audio {

// What to do with the track after a delivery.
struct GapStep {
    // Zeros to append now, after what was delivered.
    std::uint64_t zeros = 0;
    // Zeros to take back from the last fill, which are the last ones of the
    // `retract_before` samples before the track's end.
    std::uint64_t retract = 0;
    std::uint64_t retract_before = 0;
};

// Keeps the system-audio track in time with the meeting: a monitor delivers
// nothing while nothing plays, so once the samples delivered fall more than
// half a second (8,000 samples) behind the time elapsed since the start, the
// whole deficit is filled with silence in one block. A smaller deficit stays
// open. Samples are never early: when the track runs ahead of the elapsed
// time, the silence filled last was samples that were late, not missing,
// and as many of its zeros are taken back. Pure: the caller gives the
// elapsed time.
class GapFiller {
public:
    static constexpr std::uint64_t allowed_deficit = 8000;

    // Counts `appended` samples as delivered and answers what to change; its
    // zeros are counted as delivered, its retracted ones no longer.
    GapStep after_delivery(std::uint64_t appended, std::chrono::nanoseconds elapsed);

    // The elapsed time at which the deficit would pass 8,000 samples if
    // nothing more arrived: when to wake up next.
    std::chrono::nanoseconds next_fill_at() const;

    std::uint64_t delivered() const { return m_delivered; }

private:
    std::uint64_t m_delivered = 0;
    // The last block of zeros still in the track: where it starts and how
    // many of its zeros remain.
    std::uint64_t m_fill_start = 0;
    std::uint64_t m_fill_left = 0;
};

// Whole samples of 16 kHz audio in `elapsed`, truncated; 0 for a negative time.
std::uint64_t expected_samples(std::chrono::nanoseconds elapsed);

}
