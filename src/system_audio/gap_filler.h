#pragma once

#include <chrono>
#include <cstdint>

namespace tovrelin::system_audio {

// Keeps the system-audio track in time with the meeting: a monitor delivers
// nothing while nothing plays, so once the samples delivered fall more than
// half a second (8,000 samples) behind the time elapsed since the start, the
// whole deficit is filled with silence in one block. A smaller deficit stays
// open. Pure: the caller gives the elapsed time.
class GapFiller {
public:
    static constexpr std::uint64_t allowed_deficit = 8000;

    // Counts `appended` samples as delivered and answers how many zeros to
    // append now (counted as delivered too).
    std::uint64_t after_delivery(std::uint64_t appended, std::chrono::nanoseconds elapsed);

    // The elapsed time at which the deficit would pass 8,000 samples if
    // nothing more arrived: when to wake up next.
    std::chrono::nanoseconds next_fill_at() const;

    std::uint64_t delivered() const { return m_delivered; }

private:
    std::uint64_t m_delivered = 0;
};

// Whole samples of 16 kHz audio in `elapsed`, truncated; 0 for a negative time.
std::uint64_t expected_samples(std::chrono::nanoseconds elapsed);

}
