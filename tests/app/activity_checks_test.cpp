/*
 * Checks meeting_capture_busy: false on a fresh state, true once meeting_finalizing is set, and
 * dictation_engine_unavailable once meeting_capture is poisoned.
 */
#include "app/activity_checks.h"
#include "support/poison.h"

#include <gtest/gtest.h>

using namespace tovrelin;

namespace {

TEST(MeetingCaptureBusy, ReadsActiveFlagAndFinalising)
{
    HalvenorState state;
    EXPECT_FALSE(*meeting_capture_busy(state));
    state.meeting_finalizing = true;
    EXPECT_TRUE(*meeting_capture_busy(state));
    test::poison(state.meeting_capture);
    EXPECT_EQ(meeting_capture_busy(state).error(), errors::dictation_engine_unavailable());
}

}
