#include "system_audio/gap_filler.h"

#include <gtest/gtest.h>

namespace tovrelin::system_audio {
namespace {

using namespace std::chrono_literals;

TEST(GapFiller, FillsOnlyADeficitBeyondHalfASecondAndThenAllOfIt)
{
    GapFiller gaps;
    EXPECT_EQ(gaps.after_delivery(0, 500ms).zeros, 0u);            // exactly 8,000 missing
    EXPECT_EQ(gaps.after_delivery(0, 500'062'500ns).zeros, 8001u); // one more sample: all of it
    EXPECT_EQ(gaps.delivered(), 8001u);
    EXPECT_EQ(gaps.after_delivery(100, 600ms).zeros, 0u);
    EXPECT_EQ(gaps.after_delivery(0, -5ms).zeros, 0u);
}

TEST(GapFiller, WakesWhenTheDeficitWouldPassHalfASecond)
{
    GapFiller gaps;
    EXPECT_EQ(gaps.next_fill_at(), 500'062'500ns);
    (void)gaps.after_delivery(16000, 1s);
    EXPECT_EQ(gaps.next_fill_at(), 1'500'062'500ns);
    // Woken at that moment, the filler fills.
    EXPECT_GT(gaps.after_delivery(0, gaps.next_fill_at()).zeros, 8000u);
}

TEST(GapFiller, NothingPlayingLeavesTheTrackAtMostHalfASecondShort)
{
    GapFiller gaps;
    std::uint64_t zeros = 0;
    // Woken at each of its own deadlines for a minute, as the capture thread is.
    for (auto now = gaps.next_fill_at(); now < 60s; now = gaps.next_fill_at())
        zeros += gaps.after_delivery(0, now).zeros;
    EXPECT_GE(zeros, 60u * 16000u - 8001u);
    EXPECT_LE(zeros, 60u * 16000u);
}

TEST(GapFiller, SoundStartingAfterThreeSecondsFollowsBetween40000And48000Zeros)
{
    GapFiller gaps;
    std::uint64_t zeros = 0;
    for (auto now = gaps.next_fill_at(); now < 3s; now = gaps.next_fill_at())
        zeros += gaps.after_delivery(0, now).zeros;
    GapStep const first = gaps.after_delivery(800, 3s); // the first packet of sound
    EXPECT_EQ(first.retract, 0u);
    zeros += first.zeros;
    EXPECT_GE(zeros, 40000u);
    EXPECT_LE(zeros, 48000u);
    for (auto now = 3s + 50ms; now < 10s; now += 50ms)
        EXPECT_EQ(gaps.after_delivery(800, now).zeros, 0u);
}

// Under load a monitor's samples can arrive more than half a second late:
// the silence filled meanwhile is taken back as they come, in pieces, from
// the end of the fill, so that the late sound keeps its place.
TEST(GapFiller, SamplesThatArriveLateTakeBackTheSilenceFilledForThem)
{
    GapFiller gaps;
    EXPECT_EQ(gaps.after_delivery(8000, 500ms).zeros, 0u);
    GapStep const fill = gaps.after_delivery(0, 1100ms); // nothing for 0.6 s
    ASSERT_EQ(fill.zeros, 9600u);
    // The late 0.6 s, and the 50 ms since, in two pieces.
    GapStep const first = gaps.after_delivery(4800, 1150ms);
    EXPECT_EQ(first.zeros, 0u);
    EXPECT_EQ(first.retract, 4000u);        // 22,400 delivered against 18,400 due
    EXPECT_EQ(first.retract_before, 4800u); // the zeros just before the piece
    GapStep const second = gaps.after_delivery(5600, 1150ms);
    EXPECT_EQ(second.retract, 5600u);
    EXPECT_EQ(second.retract_before, 10400u); // both pieces now follow the fill
    EXPECT_EQ(gaps.delivered(), 18400u);
    // The fill is used up: a clock a little ahead takes nothing more.
    EXPECT_EQ(gaps.after_delivery(1000, 1150ms).retract, 0u);
}

TEST(GapFiller, SilenceThatWasRealIsKeptAndAdjacentFillsTakeBackAsOne)
{
    GapFiller gaps;
    // Nothing plays for two seconds, filled in blocks that follow each other.
    std::uint64_t zeros = 0;
    for (auto now = gaps.next_fill_at(); now < 2s; now = gaps.next_fill_at())
        zeros += gaps.after_delivery(0, now).zeros;
    EXPECT_EQ(zeros, 24003u);
    EXPECT_EQ(gaps.after_delivery(800, 2s).retract, 0u); // sound starting now takes nothing back
    // Late samples after several blocks reach back across all of them.
    GapFiller late;
    (void)late.after_delivery(0, 600ms);
    (void)late.after_delivery(0, 1200ms);
    GapStep const back = late.after_delivery(19200, 1200ms);
    EXPECT_EQ(back.retract, 19200u);
    EXPECT_EQ(back.retract_before, 19200u);
}

}
}
