#include "microphone/signal.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tovrelin;
using namespace tovrelin::testing_audio;

namespace {

TEST(SignalThreads, ClosedThreadsEndWithoutReachingTheApplicationHandleAgain)
{
    auto app = std::make_unique<RecordingApp>();
    auto meter = std::make_shared<audio::SpeechMeter>();
    SignalThreads threads;
    ASSERT_TRUE(threads.start(*app, meter, nullptr));
    ASSERT_TRUE(app->wait_for("dictation-signal", 1));

    threads.close();
    std::size_t const at_close = app->count();
    // The meter still exists, yet the thread ends at its next tick, and the
    // handle may go meanwhile.
    EXPECT_TRUE(threads.wait_idle(10s));
    EXPECT_EQ(app->count(), at_close);
    app.reset();
}

}
