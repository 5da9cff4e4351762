#include "system_audio/gap_filler.h"

#include <gtest/gtest.h>

namespace tovrelin::system_audio {
namespace {

using namespace std::chrono_literals;

TEST(GapFiller, FillsOnlyADeficitBeyondHalfASecondAndThenAllOfIt)
{
    GapFiller gaps;
    EXPECT_EQ(gaps.after_delivery(0, 500ms), 0u);            // exactly 8,000 missing
    EXPECT_EQ(gaps.after_delivery(0, 500'062'500ns), 8001u); // one more sample: all of it
    EXPECT_EQ(gaps.delivered(), 8001u);
    EXPECT_EQ(gaps.after_delivery(100, 600ms), 0u);
    EXPECT_EQ(gaps.after_delivery(0, -5ms), 0u);
}

TEST(GapFiller, WakesWhenTheDeficitWouldPassHalfASecond)
{
    GapFiller gaps;
    EXPECT_EQ(gaps.next_fill_at(), 500'062'500ns);
    (void)gaps.after_delivery(16000, 1s);
    EXPECT_EQ(gaps.next_fill_at(), 1'500'062'500ns);
    // Woken at that moment, the filler fills.
    EXPECT_GT(gaps.after_delivery(0, gaps.next_fill_at()), 8000u);
}

TEST(GapFiller, NothingPlayingLeavesTheTrackAtMostHalfASecondShort)
{
    GapFiller gaps;
    std::uint64_t zeros = 0;
    // Woken at each of its own deadlines for a minute, as the capture thread is.
    for (auto now = gaps.next_fill_at(); now < 60s; now = gaps.next_fill_at())
        zeros += gaps.after_delivery(0, now);
    EXPECT_GE(zeros, 60u * 16000u - 8001u);
    EXPECT_LE(zeros, 60u * 16000u);
}

TEST(GapFiller, SoundStartingAfterThreeSecondsFollowsBetween40000And48000Zeros)
{
    GapFiller gaps;
    std::uint64_t zeros = 0;
    for (auto now = gaps.next_fill_at(); now < 3s; now = gaps.next_fill_at())
        zeros += gaps.after_delivery(0, now);
    zeros += gaps.after_delivery(800, 3s); // the first packet of sound
    EXPECT_GE(zeros, 40000u);
    EXPECT_LE(zeros, 48000u);
    for (auto now = 3s + 50ms; now < 10s; now += 50ms)
        EXPECT_EQ(gaps.after_delivery(800, now), 0u);
}

}
}
